#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text a CD carries about itself: CD-Text blocks (one per language) and the media
// catalogue number. Texts are UTF-8.
struct RUNOCdText {
  struct Block {
    std::uint8_t language = 0;  // the CD-Text language code (0x69 Japanese, 0x09 English...)
    std::uint8_t charset = 0;   // 0x00 ISO 8859-1, 0x01 ASCII, 0x80 MS-JIS
    std::string title;          // the album's
    std::string performer;
    std::string genre;
    int genreCode = 0;                     // the genre pack's code (5 Classical, 23 Rock...); 0 = none
    std::string upc;                       // the album's UPC/EAN (pack 0x8E, track 0)
    std::vector<std::string> trackTitles;  // from track 1
    std::vector<std::string> trackPerformers;
  };
  std::vector<Block> blocks;
  std::string catalogue;  // MCN / cue CATALOG

  bool Empty() const { return blocks.empty() && catalogue.empty(); }
  // The block a disc is described by: the Japanese one when there is one, else the first;
  // null without blocks.
  const Block* PreferredBlock() const;
};

namespace RUNOCdTextReader {

// Decodes CD-Text packs (18 bytes each, as a drive returns them or a CDTEXTFILE holds
// them, with or without the 4-byte length header). Packs whose CRC is wrong are dropped,
// unless none is right (files written with no CRC at all). Text of character code 0x80 is
// read as CP932 (MS-JIS), 0x00/0x01 as Latin-1. Never throws for bad input.
RUNOCdText DecodePacks(std::string_view bytes);
// The CRC a pack carries in its last two bytes, over its first 16.
std::uint16_t PackCrc(std::string_view sixteenBytes);

// A cue sheet: its CATALOG, its disc and track TITLE/PERFORMER lines (UTF-8 when valid,
// else CP932) and the packs of its CDTEXTFILE, read from beside the sheet (`folder`). The
// packs, when there are any, come first; the cue lines fill what they lack.
RUNOCdText ReadCueSheet(std::string_view sheet, const std::string& folder);
// True for a catalogue number that stands for none: empty or all zeros (as rippers write
// "CATALOG 0000000000000" for a disc without one).
bool IsNoCatalogue(std::string_view catalogue);
// The genre list's id for a CD-Text genre code; empty for a code the list has no genre of.
std::string GenreIdOfCode(int code);
// The ISO 639-1 code of a CD-Text language code ("ja" for 0x69); empty when unknown.
const char* LanguageId(std::uint8_t code);
// The same for a cue file on disk; empty when it cannot be read.
RUNOCdText ReadCueFile(const std::string& path);
// Text that libcdio gave as UTF-8 after reading the bytes as Latin-1: turned back into the
// bytes, which are read as UTF-8 when valid, else as CP932.
std::string RecodeLatin1Text(std::string_view utf8);

}  // namespace RUNOCdTextReader
