#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "disc/crunocddbtoc.h"

class CRUNODisc;

// One CDDB entry as it is sent to the server. Texts are UTF-8.
struct RUNOXmcdEntry {
  CRUNOCddbToc toc;
  int revision = 0;  // 0 for a new entry, the read entry's revision + 1 for a changed one
  std::string artist;
  std::string title;
  std::string year;
  std::string genre;
  std::string extended;                    // EXTD
  std::vector<std::string> trackTitles;    // TTITLEn, one per track of the TOC
  std::vector<std::string> trackExtended;  // EXTTn; missing ones are empty
};

// Writes an entry in the xmcd form the CDDB servers take: the comment head (track frame
// offsets, disc length, revision, the program), then DISCID, DTITLE, DYEAR, DGENRE, every
// TTITLEn, EXTD, every EXTTn and an empty PLAYORDER, in that order, with no blank line. Values
// have \n, \t and \\ escaped; a line never passes 256 bytes with its line end, a longer value
// going on in lines of the same keyword, never split inside a UTF-8 sequence or an escape.
namespace RUNOXmcdWriter {

inline constexpr std::size_t kMaxLineBytes = 256;

// "\" "\n" and tab as \\ \n \t; a CR LF pair or a lone CR is a line break too.
std::string Escape(std::string_view value);
// KEY=value lines of one value, each with its line end.
std::string ValueLines(std::string_view key, std::string_view value);
// The whole entry; `client` is what follows "# Submitted via: " ("RUNO 1.0.0.1").
std::string Write(const RUNOXmcdEntry& entry, const std::string& client);
// The "# Revision: N" of an entry read from a server, -1 when it has none.
int ReadRevision(std::string_view entry);
// The entry of a catalogue disc (CP932 texts) whose table of contents is `toc`: the disc's
// artist and title, its year when it is one, its genre as CDDB names it, its notes as EXTD and
// its tracks' titles.
RUNOXmcdEntry FromDisc(const CRUNODisc& disc, const CRUNOCddbToc& toc, int revision);
// Why the receiving servers would refuse the entry, in Japanese; empty when nothing does:
// an empty disc artist or title, a track list that is not the table of contents', a track
// still titled "Track N".
std::string Refusal(const RUNOXmcdEntry& entry);

}  // namespace RUNOXmcdWriter
