#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/crunolookup.h"

// One disc as the CDDB control knows it. Texts are UTF-8. `category` and `discid` are the
// two identifying texts (both empty for a disc made from a table of contents alone).
class CRUNOCddbDisc final {
 public:
  std::string m_strTitle;
  std::string m_strArtist;
  std::string m_strLabel;
  std::string m_strYear;
  std::string m_strNotes;
  std::string m_strGenreId;
  std::string m_strLanguageId;
  std::string m_strCategory;
  std::string m_strDiscId;
  std::string m_strToc;
  std::vector<std::string> m_trackTitles;
  // The readings the source knows of the title and the artist (see crunoreadings.h); empty
  // where it knows none.
  std::string m_strTitleReading;
  std::string m_strArtistReading;
  // True when the entry was read in full ("cddb read"), false for a query line.
  bool m_bComplete = false;
  // Where the disc came from and how it fits the disc looked up (candidates of a look-up).
  std::string m_source;  // the name of the source (RUNOLookupSources); empty for a disc of none
  // The other sources that gave the same release (or the same entry) in one look-up, after
  // m_source, which completes it; the choice lists them all on its one row.
  std::vector<std::string> m_alsoFrom;
  RUNOLookupMatch m_match = RUNOLookupMatch::exact;
  bool m_bByBarcode = false;       // found by a search for the barcode printed on the disc
  std::string m_strCountry;        // release country (ISO 3166-1), MusicBrainz only
  std::string m_strBarcode;        // the release's barcode, or the disc's catalogue number (MCN)
  std::string m_strMbReleaseId;    // the MusicBrainz release id, empty for other sources
  std::string m_strCatalogNumber;  // the release's first catalogue number ("SKR-1001"), MusicBrainz only
  // The disc's place in a release of several ("2 / 3": position 2, count 3; 0 when unknown)
  // and the medium's own title, MusicBrainz only.
  int m_nMediumPosition = 0;
  int m_nMediumCount = 0;
  std::string m_strMediumTitle;
  // Track lengths in milliseconds where the source gives them (0 = unknown), and the track
  // count a candidate announces before its titles are read (0 = the titles' count).
  std::vector<std::uint32_t> m_trackLengths;
  int m_nTrackCount = 0;

  int GetTrackCount() const { return static_cast<int>(m_trackTitles.size()); }
  // The count a choice shows: the announced one, else the titles'.
  int GetCandidateTrackCount() const { return m_nTrackCount > 0 ? m_nTrackCount : GetTrackCount(); }
  // Title of track n, numbered from 1; empty outside the disc.
  std::string GetTrackTitle(int track) const;

  // Splits an xmcd DTITLE into artist and title at the first " / "; without it both are
  // the whole text.
  void SetDiscTitle(std::string_view dtitle);

  // Parses an xmcd entry (as stored in the freedb layout). Bytes that are not valid UTF-8
  // are taken as Latin-1. Repeated keys continue their value; \n \t \\ are decoded.
  static CRUNOCddbDisc FromXmcd(std::string_view entry, std::string category, std::string discid);
  // The track frame offsets listed in the entry's comments, empty when absent.
  static std::vector<unsigned long> XmcdOffsets(std::string_view entry);
};

using CRUNOCddbDiscPtr = std::shared_ptr<CRUNOCddbDisc>;

// The discs of a lookup with several matches, in the server's order.
class CRUNOCddbDiscs final {
 public:
  std::vector<CRUNOCddbDiscPtr> m_discs;
  int GetCount() const { return static_cast<int>(m_discs.size()); }
  // Disc n, numbered from 1; null outside the collection.
  CRUNOCddbDiscPtr GetDisc(int n) const;
};

using CRUNOCddbDiscsPtr = std::shared_ptr<CRUNOCddbDiscs>;

// A list of ids with names: the genre list or the language list. Both hold "不明".
class CRUNOCddbList final {
 public:
  struct Entry {
    std::string id;
    std::string name;
  };

  // Genre ids are CDDB genre names (compared without letter case); names are Japanese
  // where we have one.
  static const CRUNOCddbList& Genres();
  // Language ids are ISO 639-1 codes; names are the languages' Japanese names.
  static const CRUNOCddbList& Languages();

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // Entry n, numbered from 1; null outside the list.
  const Entry* GetEntry(int n) const;
  // The name for an id; an id the list does not know is shown as itself.
  std::string GetNameForId(std::string_view id) const;

  std::vector<Entry> m_entries;
};

// The name both lists give to an unknown genre or language.
inline constexpr const char* kRUNOCddbUnknown = "不明";
