/*
 * Gathers a disc's titles from two sources, binary CD-Text packs and cue sheets, into the same
 * RUNOCdText blocks. DecodePacks filters the packs by type and checksum, joins their payloads by
 * block and type, and only then cuts them into strings per track, because one string may run
 * across several packs. ReadCueFile loads a sheet for ReadCueSheet, which can pass a pack file
 * named in the sheet to DecodePacks and merge the two results. Unreadable or oversized files count
 * as empty. PreferredBlock chooses among the finished blocks by language.
 */
#include "disc/crunocdtext.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "disc/crunocddbtoc.h"
#include "io/crunocodec.h"

namespace {

// A pack is 4 header bytes, 12 payload bytes and a 2-byte checksum, high byte first.
constexpr std::size_t kPackSize = 18;
constexpr std::uint8_t kPackTitle = 0x80;
constexpr std::uint8_t kPackPerformer = 0x81;
constexpr std::uint8_t kPackGenre = 0x87;
constexpr std::uint8_t kPackCodes = 0x8E;
constexpr std::uint8_t kPackSizeInfo = 0x8F;
constexpr std::uint8_t kCharsetMsJis = 0x80;
constexpr std::uint8_t kLanguageJapanese = 0x69;
// A CD-Text file or a drive's reply larger than this is not CD-Text (8 blocks of 256 packs).
constexpr std::size_t kMaxPackBytes = 8 * 256 * kPackSize + 4;
constexpr std::size_t kMaxCueBytes = 1u << 20;

std::uint8_t Byte(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

// Any character code other than kCharsetMsJis is read as Latin-1.
std::string DecodeText(std::string_view raw, std::uint8_t charset) {
  if (charset == kCharsetMsJis) return RUNOCodec::Cp932ToUtf8(raw);
  return RUNOCodec::Latin1ToUtf8(raw);
}

// The strings of one pack type in a block: the packs' payloads back to back, one string
// per track from the first pack's track on, each ended by a zero byte (two in double-byte
// text). A tab stands for the text of the track before.
std::map<int, std::string> SplitStrings(const std::string& payload, int firstTrack, bool doubleByte,
                                        std::uint8_t charset) {
  std::map<int, std::string> out;
  int track = firstTrack;
  std::string current, previous;
  // Only a zero byte stores a string, so an unfinished one at the end of the payload is dropped.
  for (std::size_t i = 0; i < payload.size() && track <= CRUNOCddbToc::kMaxTracks; ++i) {
    if (payload[i] != '\0') {
      current += payload[i];
      continue;
    }
    // The second zero is skipped only if it is there, so double-byte text ended by a single zero
    // still splits.
    if (doubleByte && i + 1 < payload.size() && payload[i + 1] == '\0') ++i;
    // The replaced text also becomes the next `previous`, so tabs can follow one another: "A",
    // tab, tab from track 1 gives "A" to tracks 1, 2 and 3.
    if (current == "\t" || current == "\t\t") current = previous;
    if (!current.empty()) out[track] = DecodeText(current, charset);
    previous = current;
    current.clear();
    ++track;
  }
  return out;
}

struct BlockPacks {
  std::map<std::uint8_t, std::string> payload;  // by pack type
  std::map<std::uint8_t, int> firstTrack;       // by pack type
  std::map<std::uint8_t, bool> doubleByte;      // by pack type
  std::string sizeInfo;                         // the three 0x8F packs' payloads
};

// UTF-8 has to be tried first: the test can reject bytes, while the CP932 conversion is the
// fallback for whatever is left.
std::string ValidUtf8OrCp932(std::string_view bytes) {
  return RUNOCodec::IsValidUtf8(bytes) ? std::string(bytes) : RUNOCodec::Cp932ToUtf8(bytes);
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// The value of a cue line after its keyword: the quoted text, or the first word.
std::string CueValue(std::string_view rest) {
  // An opening quote without a closing one takes the rest of the line. Without quotes, A B gives
  // just A.
  const std::string text = Trim(rest);
  if (!text.empty() && text.front() == '"') {
    const std::size_t close = text.find('"', 1);
    return text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return text.substr(0, text.find_first_of(" \t"));
}

std::string ReadSmallFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // One byte more than the limit is requested, so a file that is too large shows itself and is
  // refused whole instead of being cut.
  std::string bytes(limit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > limit) return {};
  return bytes;
}

// An unknown code gives an empty string, never null.
const char* LanguageIdOf(std::uint8_t code) {
  switch (code) {
    case 0x08:
      return "de";
    case 0x09:
      return "en";
    case 0x0A:
      return "es";
    case 0x0F:
      return "fr";
    case 0x15:
      return "it";
    case 0x1D:
      return "nl";
    case 0x21:
      return "pt";
    case 0x28:
      return "sv";
    case 0x56:
      return "ru";
    case 0x65:
      return "ko";
    case 0x69:
      return "ja";
    case 0x75:
      return "zh";
    default:
      return "";
  }
}

}  // namespace

namespace RUNOCdTextReader {

// CRC-16 with polynomial 0x1021, starting at 0, high bit first, with the result inverted. Callers
// pass the 16 bytes before the stored checksum.
std::uint16_t PackCrc(std::string_view sixteenBytes) {
  std::uint16_t crc = 0;
  for (char c : sixteenBytes) {
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint8_t>(c) << 8));
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

RUNOCdText DecodePacks(std::string_view bytes) {
  RUNOCdText text;
  if (bytes.size() > kMaxPackBytes) return text;
  // A drive's reply and many CD-Text files begin with a 4-byte header (length, reserved);
  // some files end with one stray zero byte.
  if (bytes.size() % kPackSize == 4 || bytes.size() % kPackSize == 5) bytes.remove_prefix(4);
  // The division drops an incomplete last pack, and with it the stray byte. Three packs with a
  // header are 58 bytes, remainder 4; with the stray byte 59, remainder 5; both give 3 here.
  const std::size_t count = bytes.size() / kPackSize;
  std::vector<std::string_view> packs;
  // Checksums are enforced only if at least one pack has a right one. Otherwise the source is
  // taken to carry no usable checksums and every pack is kept, which needs this first pass over
  // all of them.
  bool anyCrcRight = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view pack = bytes.substr(i * kPackSize, kPackSize);
    const std::uint8_t type = Byte(pack, 0);
    if (type < 0x80 || type > 0x8F) continue;
    packs.push_back(pack);
    const auto stored = static_cast<std::uint16_t>((Byte(pack, 16) << 8) | Byte(pack, 17));
    if (stored == PackCrc(pack.substr(0, 16))) anyCrcRight = true;
  }
  std::map<int, BlockPacks> blocks;
  for (const std::string_view pack : packs) {
    const auto stored = static_cast<std::uint16_t>((Byte(pack, 16) << 8) | Byte(pack, 17));
    if (anyCrcRight && stored != PackCrc(pack.substr(0, 16))) continue;
    const std::uint8_t type = Byte(pack, 0);
    const int track = Byte(pack, 1) & 0x7F;
    // Byte 3 holds the block number in bits 4 to 6 and the double-byte mark in bit 7: 0x90 is
    // double-byte text of block 1. The mask keeps the number within the 8 entries of `languages`.
    const int block = (Byte(pack, 3) >> 4) & 0x07;
    BlockPacks& b = blocks[block];
    if (type == kPackSizeInfo) {
      // Three payloads of 12 bytes make the full 36; further size packs of the block are ignored.
      if (b.sizeInfo.size() < 36) b.sizeInfo.append(pack.substr(4, 12));
      continue;
    }
    // Only the first pack of a type sets the starting track. Later packs continue its strings, and
    // SplitStrings counts the tracks itself.
    if (!b.payload.count(type)) {
      b.firstTrack[type] = track;
      b.doubleByte[type] = (Byte(pack, 3) & 0x80) != 0;
    }
    b.payload[type].append(pack.substr(4, 12));
  }
  // The languages of all blocks are in the size information of each.
  std::array<std::uint8_t, 8> languages{};
  // The language codes are the last 8 of the 36 bytes, one per block number. Incomplete size
  // information is passed over, and a later complete block overwrites an earlier one.
  for (const auto& [n, b] : blocks)
    if (b.sizeInfo.size() >= 36)
      for (std::size_t i = 0; i < 8; ++i) languages[i] = static_cast<std::uint8_t>(b.sizeInfo[28 + i]);
  for (auto& numbered : blocks) {
    // Named apart: lambdas below use the block, and a structured binding cannot be captured.
    const int n = numbered.first;
    BlockPacks& b = numbered.second;
    RUNOCdText::Block out;
    // Without size information the character code is 0, so the text is read as Latin-1.
    out.charset = b.sizeInfo.empty() ? 0 : static_cast<std::uint8_t>(b.sizeInfo[0]);
    out.language = languages[static_cast<std::size_t>(n)];
    auto strings = [&](std::uint8_t type) {
      if (!b.payload.count(type)) return std::map<int, std::string>();
      // A copy, because the genre code is cut off its front below.
      std::string payload = b.payload[type];
      if (type == kPackGenre) {
        // The genre code (big-endian) before the text.
        if (payload.size() >= 2) out.genreCode = (Byte(payload, 0) << 8) | Byte(payload, 1);
        payload.erase(0, std::min<std::size_t>(2, payload.size()));
      }
      // The disc codes are read as Latin-1 whatever the block's own character code is.
      const std::uint8_t charset = type == kPackCodes ? std::uint8_t{0} : out.charset;
      return SplitStrings(payload, b.firstTrack[type], b.doubleByte[type] || charset == kCharsetMsJis, charset);
    };
    auto fill = [](const std::map<int, std::string>& from, std::string& album, std::vector<std::string>& tracks) {
      for (const auto& [track, value] : from) {
        if (track == 0) {
          album = value;
          continue;
        }
        // Tracks without a string stay empty in between: titles for tracks 1 and 3 give three
        // entries, the second one empty.
        if (tracks.size() < static_cast<std::size_t>(track)) tracks.resize(static_cast<std::size_t>(track));
        tracks[static_cast<std::size_t>(track - 1)] = value;
      }
    };
    fill(strings(kPackTitle), out.title, out.trackTitles);
    fill(strings(kPackPerformer), out.performer, out.trackPerformers);
    const auto genre = strings(kPackGenre);
    if (auto it = genre.find(0); it != genre.end()) out.genre = it->second;
    const auto codes = strings(kPackCodes);
    if (auto it = codes.find(0); it != codes.end()) out.upc = it->second;
    // A block with only a genre or a disc code is left out, so each block returned has a title or
    // performer somewhere.
    if (out.title.empty() && out.performer.empty() && out.trackTitles.empty() && out.trackPerformers.empty()) continue;
    text.blocks.push_back(std::move(out));
  }
  return text;
}

RUNOCdText ReadCueSheet(std::string_view sheet, const std::string& folder) {
  // A UTF-8 byte-order mark is no part of the first line.
  if (sheet.size() >= 3 && sheet.substr(0, 3) == "\xEF\xBB\xBF") sheet.remove_prefix(3);
  RUNOCdText text;
  RUNOCdText::Block cue;
  cue.charset = 0xFF;  // the sheet's own text, not a CD-Text character code
  std::string cdTextFile;
  // 0 means no TRACK line has come yet, so titles and performers belong to the album.
  int track = 0;
  std::size_t start = 0;
  while (start < sheet.size()) {
    std::size_t end = sheet.find('\n', start);
    if (end == std::string_view::npos) end = sheet.size();
    const std::string line = Trim(sheet.substr(start, end - start));
    start = end + 1;
    const std::size_t space = line.find_first_of(" \t");
    const std::string keyword = line.substr(0, space);
    // A view into `line`, valid only during this pass of the loop.
    const std::string_view rest =
        space == std::string::npos ? std::string_view() : std::string_view(line).substr(space);
    if (keyword == "TRACK") {
      track = std::atoi(CueValue(rest).c_str());
      // A number that is out of range or unreadable becomes 100, which makes the TITLE and
      // PERFORMER lines below it be skipped instead of landing on the album or the track before.
      if (track < 1 || track > CRUNOCddbToc::kMaxTracks) track = CRUNOCddbToc::kMaxTracks + 1;
    } else if (keyword == "CATALOG" && track == 0) {
      text.catalogue = CueValue(rest);
      if (IsNoCatalogue(text.catalogue)) text.catalogue.clear();
    } else if (keyword == "CDTEXTFILE" && track == 0) {
      cdTextFile = CueValue(rest);
    } else if (keyword == "TITLE" || keyword == "PERFORMER") {
      if (track > CRUNOCddbToc::kMaxTracks) continue;
      const std::string value = ValidUtf8OrCp932(CueValue(rest));
      std::vector<std::string>& list = keyword == "TITLE" ? cue.trackTitles : cue.trackPerformers;
      if (track == 0) {
        (keyword == "TITLE" ? cue.title : cue.performer) = value;
      } else {
        if (list.size() < static_cast<std::size_t>(track)) list.resize(static_cast<std::size_t>(track));
        list[static_cast<std::size_t>(track - 1)] = value;
      }
    }
  }
  // The CD-Text file is named relative to the sheet; a name that leaves the folder is not read.
  if (!cdTextFile.empty() && cdTextFile.find('/') == std::string::npos && cdTextFile != "..") {
    const std::string packs = ReadSmallFile(folder + "/" + cdTextFile, kMaxPackBytes);
    // Only the blocks are taken over, so the catalogue number read from the sheet stays.
    text.blocks = DecodePacks(packs).blocks;
  }
  const bool cueHasText = !cue.title.empty() || !cue.performer.empty() || !cue.trackTitles.empty();
  if (text.blocks.empty()) {
    if (cueHasText) text.blocks.push_back(std::move(cue));
  } else if (cueHasText) {
    // The pack file's text wins; the sheet only fills fields that are still empty in the first
    // block.
    RUNOCdText::Block& first = text.blocks.front();
    if (first.title.empty()) first.title = cue.title;
    if (first.performer.empty()) first.performer = cue.performer;
    // The list only grows, so the index in the loop below is valid in both lists.
    if (first.trackTitles.size() < cue.trackTitles.size()) first.trackTitles.resize(cue.trackTitles.size());
    for (std::size_t i = 0; i < cue.trackTitles.size(); ++i)
      if (first.trackTitles[i].empty()) first.trackTitles[i] = cue.trackTitles[i];
  }
  return text;
}

RUNOCdText ReadCueFile(const std::string& path) {
  const std::string sheet = ReadSmallFile(path, kMaxCueBytes);
  const std::size_t slash = path.rfind('/');
  // A bare file name means the current folder. For a sheet directly under the root the folder is
  // empty, and the slash added later makes the path right again.
  return ReadCueSheet(sheet, slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

// Undoes text whose bytes were wrongly taken as Latin-1: each code point becomes one byte again,
// and the bytes are then read anew. U+00C3 U+00A9 becomes C3 A9, which is valid UTF-8 for é;
// U+0083 U+0041 becomes 83 41, which is not, and is read as CP932 ア.
std::string RecodeLatin1Text(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = RUNOCodec::DecodeUtf8(utf8.substr(i), cp);
    if (n == 0 || cp > 0xFF) return std::string(utf8);  // not Latin-1 read as UTF-8: keep it
    bytes += static_cast<char>(cp);
    i += n;
  }
  return ValidUtf8OrCp932(bytes);
}

const char* LanguageId(std::uint8_t code) { return LanguageIdOf(code); }

// An empty number also counts as none, because all_of is true for an empty range.
bool IsNoCatalogue(std::string_view catalogue) {
  return std::all_of(catalogue.begin(), catalogue.end(), [](char c) { return c == '0'; });
}

// Several codes share one id, and a code not listed gives an empty string.
std::string GenreIdOfCode(int code) {
  switch (code) {
    case 2:   // Adult Contemporary
    case 20:  // Pop Music
      return "pop";
    case 3:   // Alternative Rock
    case 23:  // Rock Music
      return "rock";
    case 4:
      return "children";
    case 5:   // Classical
    case 18:  // Opera
    case 19:  // Operetta
      return "classical";
    case 7:
      return "country";
    case 8:
      return "electronic";  // Dance
    case 11:
      return "folk";
    case 13:  // Hip Hop
    case 21:  // Rap
      return "hip-hop";
    case 14:
      return "jazz";
    case 16:
      return "soundtrack";  // Musical
    case 17:
      return "newage";
    case 22:
      return "reggae";
    case 24:
      return "soul";  // Rhythm & Blues
    case 27:
      return "world";
    default:
      return {};
  }
}

}  // namespace RUNOCdTextReader

const RUNOCdText::Block* RUNOCdText::PreferredBlock() const {
  // The pointer returned refers into `blocks` and holds only while that list is unchanged; callers
  // must expect null for a disc without text.
  if (blocks.empty()) return nullptr;
  for (const Block& b : blocks)
    if (b.language == kLanguageJapanese) return &b;
  return &blocks.front();
}
