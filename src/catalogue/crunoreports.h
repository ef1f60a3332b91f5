#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CRUNOArtist;
class CRUNODisc;
class CRUNOShownOrder;

// Reports over a catalogue: its figures, and the catalogue as a CSV table or as one HTML page
// for others to read. Every report covers one subtree, the catalogue's root or an artist in it,
// walked in the dump's order (an artist, then its sub-artists, then its own discs).

// Figures of one subtree of the catalogue (the root or one artist).
struct RUNOStatistics {
  std::size_t artists = 0;  // artists below the subtree's root (the root itself not counted)
  std::size_t discs = 0;    // discs in the whole subtree, the root's own included
  std::size_t tracks = 0;
  std::uint64_t seconds = 0;  // sum of track times read as minutes:seconds (a time that does not read so counts 0)
  // Disc counts keyed by the field's text as shown (UTF-8: exact where the file stores a best
  // fit; empty text is the key ""), sorted by key bytes.
  std::vector<std::pair<std::string, std::size_t>> byYear, byGenre, byLanguage;
  struct TopArtist {
    const CRUNOArtist* artist;
    std::string path;   // the names from below the catalogue root as shown (UTF-8), joined by "/"
    std::size_t discs;  // discs held directly
  };
  // At most 10, most discs first, ties in dump order; artists with 0 discs left out. The
  // subtree's root takes part like any other artist when it holds discs itself.
  std::vector<TopArtist> topArtists;
};
// `catalogueRoot` is the file's root (for the paths); `subtree` is it or an artist inside it.
RUNOStatistics RUNOCollectStatistics(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree);

// The seconds of a track time "m:ss": minutes as one or more ASCII digits (74:12 is fine),
// a colon, seconds as two digits from 00 to 59, spaces and tabs allowed around the whole.
// Anything else ("3:7", "-1:00", "1:60", "1:02:03", "") reads as 0.
std::uint64_t RUNOTrackSeconds(std::string_view time);

enum class RUNOCsvRows { kPerDisc, kPerTrack };
// Guarded: a cell beginning with = + - @, a tab or a carriage return is written with a leading
// apostrophe, so that a spreadsheet opening the file shows it as text instead of running it as
// a formula. Raw: every text exactly as it is.
enum class RUNOCsvCells { kGuarded, kRaw };
// The CSV of the subtree: UTF-8 with BOM, RFC 4180 (CRLF, quotes where needed), first row the column names.
// Per disc: path,title,artist,genre,language,label,year,tracks,seconds,mediaId,toc,notes
// Per track: path,disc,title,artist,index,track,time   (disc = the disc's number in its artist from 1,
//   title/artist = the disc's, index/track/time = the track's index text, title and time)
// Written through CRUNOSafeFile (temporary file, rename); throws CRUNOFileError on failure.
void RUNOExportCsv(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree, RUNOCsvRows rows,
                   const std::string& path, RUNOCsvCells cells = RUNOCsvCells::kGuarded);

struct RUNOHtmlOptions {
  std::string title;  // UTF-8, the page's title and heading
  // The cover of a disc as the img src (a path relative to the page, or a data: URI); empty = no cover. May be empty.
  std::function<std::string(const CRUNODisc&)> coverUrl;
  // The artists in this order (the tree's: by name or by reading) instead of the stored one;
  // the discs of an artist stay in their stored order.
  const CRUNOShownOrder* order = nullptr;
};
// One self-contained UTF-8 HTML page; written through CRUNOSafeFile; throws CRUNOFileError.
// A cover address that is neither a relative path nor a data:image/ URI is left out.
void RUNOExportHtml(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree, const RUNOHtmlOptions& options,
                    const std::string& path);

// The covers of `coverFolder` (a catalogue's covers folder) for a page to be written to
// `pagePath`: each disc's cover file as its path relative to the page's folder, the bytes
// outside letters, digits and "-._~/" percent-encoded, or, with `embed`, the image itself as
// a data: URI (for covers in a folder that will not outlive the program). The folder is
// listed once, when this is called; a disc without a cover, or a folder that cannot be read,
// gives empty addresses.
std::function<std::string(const CRUNODisc&)> RUNOHtmlCovers(const std::string& coverFolder, const std::string& pagePath,
                                                            bool embed);
