/*
 * Builds a disc's table of contents from a cue sheet and the lengths of the files it names, and
 * prepares and decodes cdrdao text that goes through libcdio. ReadCueSheet scans the lines into
 * tracks and file lengths, corrects the lengths of raw sector files, then lays the files end to
 * end and adds each track's position. The cdrdao functions share no state, but order matters:
 * CdrdaoForCdio removes LANGUAGE_MAP, so CdrdaoLanguages needs the text as it was before. The cue
 * functions report failure as nullopt with `why` filled in.
 */
#include "disc/crunoimagetoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <vector>

#include "disc/ccomerror.h"
#include "io/crunocodec.h"

namespace {

constexpr std::uint32_t kFrameBytes = 2352;
constexpr std::uint32_t kSamplesPerFrame = 588;  // 44,100 samples a second, 75 frames
// Two seconds of 75 frames: the position at which the first file of a sheet begins.
constexpr std::uint32_t kLeadIn = 150;

// Takes '\r' off as well, since ReadCueSheet splits at '\n' and a Windows line would otherwise
// keep it.
std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// Changes ASCII letters only and by hand, so the result does not depend on the locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A FILE line's rest: the (quoted) name and the type word after it.
void SplitFileLine(const std::string& rest, std::string& name, std::string& type) {
  std::size_t after = 0;
  // `"a b.wav" WAVE` gives the name `a b.wav` and the type `WAVE`. Without a closing quote the
  // whole rest is the name and the type stays empty.
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    name = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    after = close == std::string::npos ? rest.size() : close + 1;
  } else {
    after = rest.find_first_of(" \t");
    name = rest.substr(0, after);
    // substr throws for a start of npos, so a line without a type word gets the end of the string
    // instead.
    if (after == std::string::npos) after = rest.size();
  }
  type = Upper(Trim(std::string_view(rest).substr(after)));
}

// The last part of a path written on Windows or Unix.
std::string BaseName(const std::string& name) {
  // A name that ends in a separator gives an empty string, which ReadCueSheet refuses.
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// "mm:ss:ff" in frames; none when malformed.
std::optional<std::uint32_t> ParseMsf(const std::string& text) {
  unsigned parts[3] = {0, 0, 0};
  int part = 0;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (parts[part] > 100000) return std::nullopt;
      parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
      digit = true;
    } else if (c == ':' && digit && part < 2) {
      // A colon counts only after a digit, so "1::2" and ":01:02" are malformed.
      ++part;
      digit = false;
    } else {
      return std::nullopt;
    }
  }
  if (part != 2 || !digit || parts[1] >= 60 || parts[2] >= 75) return std::nullopt;
  // "02:03:10" is (2 * 60 + 3) * 75 + 10 = 9235 frames.
  return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

// Puts the bytes together one by one, so the result is the same whatever the byte order of the
// machine.
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The data chunk's size of a RIFF WAVE file; none when it has none.
std::optional<std::uint64_t> WaveDataBytes(std::ifstream& in, std::uint64_t fileSize) {
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  if (std::string_view(reinterpret_cast<char*>(head), 4) != "RIFF" ||
      std::string_view(reinterpret_cast<char*>(head) + 8, 4) != "WAVE")
    return std::nullopt;
  // The first chunk follows the 12 bytes of "RIFF", the size and "WAVE".
  std::uint64_t at = 12;
  // The limit of 64 chunks and the file size bound the walk; `at` has 64 bits, so adding 32-bit
  // chunk sizes cannot wrap it round.
  for (int chunks = 0; chunks < 64 && at + 8 <= fileSize; ++chunks) {
    unsigned char chunk[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return std::nullopt;
    const std::uint64_t size = Le32(chunk + 4);
    if (std::string_view(reinterpret_cast<char*>(chunk), 4) == "data")
      return std::min<std::uint64_t>(size, fileSize - at - 8);  // a streamed file may declare more
    // RIFF pads a chunk of odd size with one byte: a size of 5 moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// The total samples of a FLAC file's STREAMINFO block (the first metadata block); none
// when it is no FLAC file or does not say (0: unknown length).
std::optional<std::uint64_t> FlacSamples(std::ifstream& in) {
  // The "fLaC" magic, the header of the first metadata block and the 34 bytes of STREAMINFO.
  unsigned char head[4 + 4 + 34];
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  // The top bit of the block header only marks the last metadata block, so it is masked off; type
  // 0 is STREAMINFO.
  if (std::string_view(reinterpret_cast<char*>(head), 4) != "fLaC" || (head[4] & 0x7F) != 0) return std::nullopt;
  const unsigned char* info = head + 8;
  // Bits 108-143 of STREAMINFO: the sample rate (20), channels (3), bits (5), then 36 bits of samples.
  const std::uint32_t rate = (static_cast<std::uint32_t>(info[10]) << 12) |
                             (static_cast<std::uint32_t>(info[11]) << 4) | (static_cast<std::uint32_t>(info[12]) >> 4);
  // The upper half of info[13] still belongs to the bits per sample; only its lower half is part
  // of the count.
  const std::uint64_t samples = (static_cast<std::uint64_t>(info[13] & 0x0F) << 32) |
                                (static_cast<std::uint64_t>(info[14]) << 24) |
                                (static_cast<std::uint64_t>(info[15]) << 16) |
                                (static_cast<std::uint64_t>(info[16]) << 8) | static_cast<std::uint64_t>(info[17]);
  // 588 samples make a frame only at 44,100 a second, so a length at another rate could not be
  // turned into frames.
  if (rate != 44100 || samples == 0) return std::nullopt;
  return samples;
}

// The bytes of one sector of a track of a BINARY file, by its TRACK line's mode: 2048 for
// the user data of MODE1/2048, 2336 for MODE2/2336, 2448 for CD+G, 2352 for audio and raw
// sectors.
std::uint32_t SectorBytes(const std::string& mode) {
  // The comparison is exact, so the caller passes the mode trimmed and in upper case.
  if (mode == "MODE1/2048") return 2048;
  if (mode == "MODE2/2336" || mode == "CDI/2336") return 2336;
  if (mode == "CDG") return 2448;
  return kFrameBytes;
}

// What a FILE line's file holds: its length in frames as 2352-byte sectors, and for a file
// of raw sectors (BINARY, MOTOROLA) its size in bytes, so tracks of other sector sizes can
// count their own.
struct FileLength {
  std::uint32_t frames = 0;
  std::optional<std::uint64_t> sectorBytes;
};

// Declared ahead because FileFrames calls it before its body appears.
std::optional<FileLength> ReadFileLength(const std::string& path, std::string_view type, std::string& why);

}  // namespace

namespace RUNOImageToc {

std::string_view WithoutBom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// Counts raw files in sectors of 2352 bytes throughout; only ReadCueSheet knows the tracks and can
// correct for other sector sizes.
std::optional<std::uint32_t> FileFrames(const std::string& path, std::string_view type, std::string& why) {
  const auto length = ReadFileLength(path, type, why);
  if (!length) return std::nullopt;
  return length->frames;
}

}  // namespace RUNOImageToc

namespace {

std::optional<FileLength> ReadFileLength(const std::string& path, std::string_view type, std::string& why) {
  const std::string name = BaseName(path);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    why = "キュー シートが指すファイル「" + name + "」が見つかりません。シートと同じフォルダに置いてください。";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "キュー シートが指す「" + name + "」は通常のファイルではありません。";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "キュー シートが指すファイル「" + name + "」を読めません。";
    return std::nullopt;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Tried before the type word is looked at, so a FLAC file is measured by its samples even under
  // WAVE or BINARY. 2,646,000 samples are 4500 frames; a part of a frame at the end is dropped.
  if (const auto samples = FlacSamples(in))
    return FileLength{static_cast<std::uint32_t>(*samples / kSamplesPerFrame), std::nullopt};
  // A file shorter than the FLAC header leaves the stream in a failed state, in which the WAVE
  // reads would fail too.
  in.clear();
  in.seekg(0);
  if (type == "WAVE") {
    const auto bytes = WaveDataBytes(in, size);
    if (!bytes) {
      why = "「" + name + "」は読める WAV ファイル (44.1 kHz の PCM) でも FLAC ファイルでもありません。";
      return std::nullopt;
    }
    return FileLength{static_cast<std::uint32_t>(*bytes / kFrameBytes), std::nullopt};
  }
  // The size in bytes goes along with the frames, which marks the file as one whose length
  // ReadCueSheet works out again from its tracks.
  if (type == "BINARY" || type == "MOTOROLA") return FileLength{static_cast<std::uint32_t>(size / kFrameBytes), size};
  why = "キュー シートのファイルの種類「" + std::string(type) + "」(「" + name + "」) は読めません。";
  return std::nullopt;
}

}  // namespace

namespace RUNOImageToc {

std::optional<CueToc> ReadCueSheet(std::string_view sheet, const std::string& folder, std::string& why) {
  sheet = WithoutBom(sheet);
  struct Track {
    int number = 0;
    bool data = false;
    std::uint32_t sectorBytes = kFrameBytes;
    std::size_t file = 0;
    std::optional<std::uint32_t> start;  // INDEX 01 within its file
    std::optional<std::uint32_t> first;  // its first INDEX within its file (00 where it has one)
    std::uint64_t gaps = 0;              // PREGAP and POSTGAP frames before it, which no file holds
  };
  // The running total of the gap lines read so far. A track keeps a copy of it, and the final
  // total also moves the lead-out.
  std::uint64_t gaps = 0;
  // fileFrames and fileBytes grow together, one entry for each FILE line, and Track::file is an
  // index into both.
  std::vector<std::uint32_t> fileFrames;
  std::vector<std::optional<std::uint64_t>> fileBytes;  // of the files of raw sectors
  std::vector<Track> tracks;
  std::size_t start = 0;
  while (start < sheet.size()) {
    std::size_t end = sheet.find('\n', start);
    if (end == std::string_view::npos) end = sheet.size();
    const std::string line = Trim(sheet.substr(start, end - start));
    // After a last line without '\n' this lies past the end of the sheet, which ends the loop.
    start = end + 1;
    const std::size_t space = line.find_first_of(" \t");
    const std::string keyword = Upper(line.substr(0, space));
    const std::string rest = space == std::string::npos ? std::string() : Trim(std::string_view(line).substr(space));
    if (keyword == "FILE") {
      std::string name, type;
      SplitFileLine(rest, name, type);
      // A sheet written on Windows in code page 932 names its file in that code page (whose
      // second bytes may be a backslash): the name is read as the sheet's text is, and the
      // bytes as they are only when no such file exists.
      std::string base = BaseName(RUNOCodec::IsValidUtf8(name) ? name : RUNOCodec::Cp932ToUtf8(name));
      if (!RUNOCodec::IsValidUtf8(name)) {
        struct stat st;
        const std::string raw = BaseName(name);
        if (::stat((folder + "/" + base).c_str(), &st) != 0 && ::stat((folder + "/" + raw).c_str(), &st) == 0)
          base = raw;
      }
      if (base.empty() || base == "." || base == "..") {
        why = "キュー シートの FILE 行にファイル名がありません。";
        return std::nullopt;
      }
      const auto length = ReadFileLength(folder + "/" + base, type, why);
      if (!length) return std::nullopt;
      fileFrames.push_back(length->frames);
      fileBytes.push_back(length->sectorBytes);
    } else if (keyword == "TRACK") {
      // A track refers to the latest file by index, so there must be one before the first TRACK
      // line.
      if (fileFrames.empty()) {
        why = "キュー シートの TRACK 行の前に FILE 行がありません。";
        return std::nullopt;
      }
      Track track;
      // atoi stops at the blank, so "03 AUDIO" gives 3; a line without a number gives 0, which the
      // range check below refuses.
      track.number = std::atoi(rest.c_str());
      track.data = Upper(rest).find("AUDIO") == std::string::npos;
      const std::size_t blank = rest.find_first_of(" \t");
      track.sectorBytes = SectorBytes(blank == std::string::npos ? std::string() : Upper(Trim(rest.substr(blank))));
      track.file = fileFrames.size() - 1;
      // The first number may be above 1 and is handed to the TOC as its first track; after it each
      // number must be one higher than the last.
      if (track.number < 1 || track.number > CRUNOCddbToc::kMaxTracks ||
          (!tracks.empty() && track.number != tracks.back().number + 1)) {
        why = "キュー シートのトラック番号が正しくありません。";
        return std::nullopt;
      }
      tracks.push_back(track);
    } else if ((keyword == "PREGAP" || keyword == "POSTGAP") && !tracks.empty()) {
      // Silence the disc has and no file holds: it moves every position after it.
      const auto length = ParseMsf(rest);
      if (!length) {
        why = "キュー シートの " + keyword + " 行の時間が正しくありません。";
        return std::nullopt;
      }
      gaps += *length;
      // A PREGAP stands before its track's INDEX 01 and moves that track too. A POSTGAP comes
      // after it, so this track keeps its earlier copy and only later ones move: "00:02:00" shifts
      // them by 150 frames.
      if (keyword == "PREGAP" && !tracks.back().start) tracks.back().gaps = gaps;
    } else if (keyword == "INDEX" && !tracks.empty()) {
      const std::size_t gap = rest.find_first_of(" \t");
      if (gap == std::string::npos) continue;
      const int index = std::atoi(rest.substr(0, gap).c_str());
      const auto at = ParseMsf(Trim(std::string_view(rest).substr(gap)));
      if (!at) {
        why = "キュー シートの INDEX 行の時間が正しくありません。";
        return std::nullopt;
      }
      // When INDEX 00 ends one file and INDEX 01 opens the next, the position in the old file
      // means nothing in the new one. It is replaced before `file` is updated below; the other way
      // round, the change of file would go unnoticed.
      if (!tracks.back().first || tracks.back().file != fileFrames.size() - 1) tracks.back().first = *at;
      // The other indexes serve only to find where the track's sectors begin in its file.
      if (index != 1) continue;
      tracks.back().start = *at;
      tracks.back().file = fileFrames.size() - 1;
      tracks.back().gaps = gaps;
    }
  }
  if (tracks.empty()) {
    why = "キュー シートにトラックがありません。";
    return std::nullopt;
  }
  // A file of raw sectors holds its tracks' sectors in their own sizes (a MODE1/2048 track
  // 2,048 bytes each): its length in frames is the sectors of its tracks before the last one
  // and what its last track's sectors make of the bytes left.
  for (std::size_t f = 0; f < fileFrames.size(); ++f) {
    // WAVE and FLAC files have no byte count here and keep the length measured from their samples.
    if (!fileBytes[f]) continue;
    std::uint64_t bytes = *fileBytes[f], frames = 0;
    const Track* previous = nullptr;
    for (const Track& t : tracks) {
      if (t.file != f || !t.first) continue;
      // 1000 sectors of MODE1/2048, then audio to the end of a file of 3,224,000 bytes: the data
      // track uses 2,048,000, the 1,176,000 left make 500 audio frames, and the file is 1500
      // frames long. Dividing the whole size by 2352 would give 1370.
      if (previous && *t.first >= frames) {
        const std::uint64_t used = (*t.first - frames) * previous->sectorBytes;
        // A sheet can place a track beyond the end of its file; the minimum stops the unsigned
        // count at 0 instead of letting it wrap.
        bytes -= std::min(bytes, used);
        frames = *t.first;
      }
      previous = &t;
    }
    // A file in which no track has an index keeps the length taken from its size.
    if (previous)
      fileFrames[f] = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(frames + bytes / previous->sectorBytes, std::numeric_limits<std::uint32_t>::max()));
  }
  // Each file begins where the ones before it end.
  std::vector<std::uint64_t> fileStart(fileFrames.size() + 1, kLeadIn);
  // Files of 1000 and 2000 frames start at 150 and 1150; the extra last entry, 3150, is the end of
  // the last file and so the lead-out before gaps.
  for (std::size_t i = 0; i < fileFrames.size(); ++i) fileStart[i + 1] = fileStart[i] + fileFrames[i];
  std::vector<std::uint32_t> offsets;
  for (const Track& t : tracks) {
    if (!t.start) {
      why = "キュー シートのトラック " + std::to_string(t.number) + " に INDEX 01 行がありません。";
      return std::nullopt;
    }
    // With those files, an INDEX 01 of 00:02:00 in the second one lies at 1150 + 150 = 1300, plus
    // the gaps before the track.
    offsets.push_back(static_cast<std::uint32_t>(fileStart[t.file] + *t.start + t.gaps));
  }
  CueToc out;
  // Counts data tracks back from the end and stops at an audio track. The size check leaves at
  // least one track uncounted: a sheet of three data tracks gives 2, a sheet of one gives 0.
  for (auto it = tracks.rbegin();
       it != tracks.rend() && it->data && out.dataTracks + 1 < static_cast<int>(tracks.size()); ++it)
    ++out.dataTracks;
  try {
    // The lead-out is summed in 64 bits and capped at 2^30, so the cast to 32 bits cannot wrap it
    // to a small number.
    out.toc = CRUNOCddbToc(std::move(offsets),
                           static_cast<std::uint32_t>(std::min<std::uint64_t>(fileStart.back() + gaps, 1u << 30)),
                           tracks.front().number);
  } catch (const CComError&) {
    why = "キュー シートの目次が正しくありません (トラックの位置がファイルの長さを超えているか、増加していません)。";
    return std::nullopt;
  }
  return out;
}

std::string CdrdaoForCdio(std::string_view toc, const std::string& folder) {
  std::string out;
  out.reserve(toc.size() + 256);
  // The folder goes inside a quoted string, where a quote or backslash would be read as syntax;
  // with such a folder the names stay relative.
  const bool folderQuotable = folder.find_first_of("\"\\") == std::string::npos;
  std::size_t i = 0;
  // Returns the position just after the block. Without an opening brace, or when the block is
  // never closed, that is the end of the text, and the rest is left out.
  auto skipBlock = [&](std::size_t from) {
    // From the keyword to the brace that closes its block, strings skipped whole.
    std::size_t j = toc.find('{', from);
    if (j == std::string_view::npos) return toc.size();
    int depth = 0;
    for (; j < toc.size(); ++j) {
      if (toc[j] == '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string, and braces inside a string do not change the depth.
        for (++j; j < toc.size() && toc[j] != '"'; ++j)
          if (toc[j] == '\\') ++j;
      } else if (toc[j] == '{') {
        ++depth;
      } else if (toc[j] == '}' && --depth == 0) {
        return j + 1;
      }
    }
    return toc.size();
  };
  // Matches whole words only: FILE is not found inside AUDIOFILE or FILENAME.
  auto wordAt = [&](std::size_t at, std::string_view word) {
    if (toc.substr(at, word.size()) != word) return false;
    const bool startOk = at == 0 || !(std::isalnum(static_cast<unsigned char>(toc[at - 1])) || toc[at - 1] == '_');
    const std::size_t e = at + word.size();
    const bool endOk = e >= toc.size() || !(std::isalnum(static_cast<unsigned char>(toc[e])) || toc[e] == '_');
    return startOk && endOk;
  };
  while (i < toc.size()) {
    const char c = toc[i];
    if (c == '/' && i + 1 < toc.size() && toc[i + 1] == '/') {  // a comment to the line's end
      const std::size_t e = toc.find('\n', i);
      const std::size_t stop = e == std::string_view::npos ? toc.size() : e;
      // Comments are copied whole, so a quote or keyword in one is not acted on; the '\n' is left
      // for the next round.
      out.append(toc.substr(i, stop - i));
      i = stop;
    } else if (c == '"') {
      // Strings outside FILE lines pass unchanged, so a title that contains the word FILE or
      // SIZE_INFO is not altered.
      std::size_t j = i + 1;
      for (; j < toc.size() && toc[j] != '"'; ++j)
        if (toc[j] == '\\') ++j;
      // In an unclosed string, or one ending in a backslash, j can run past the end, so the length
      // is limited to what is there.
      out.append(toc.substr(i, std::min(j + 1, toc.size()) - i));
      i = j + 1;
    } else if (wordAt(i, "LANGUAGE_MAP") || wordAt(i, "SIZE_INFO")) {
      i = skipBlock(i);
    } else if (wordAt(i, "FILE") || wordAt(i, "AUDIOFILE") || wordAt(i, "DATAFILE")) {
      const std::size_t word = toc.find_first_of(" \t", i);
      const std::size_t quote = word == std::string_view::npos ? word : toc.find_first_not_of(" \t", word);
      if (quote == std::string_view::npos || toc[quote] != '"') {
        // No quoted name follows, so the keyword is ordinary text. Copying one character is
        // enough: the letters left cannot match again, because wordAt refuses a word with a letter
        // before it.
        out += c;
        ++i;
        continue;
      }
      const std::size_t close = toc.find('"', quote + 1);
      if (close == std::string_view::npos) {
        out.append(toc.substr(i));
        break;
      }
      const std::string_view name = toc.substr(quote + 1, close - quote - 1);
      // Copies the keyword, the blanks and the opening quote as they stand. With the folder /m,
      // `FILE "a.wav"` becomes `FILE "/m/a.wav"`.
      out.append(toc.substr(i, quote + 1 - i));
      if (folderQuotable && !name.empty() && name.front() != '/') out += folder + "/";
      out.append(name);
      out += '"';
      i = close + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::vector<std::uint8_t> CdrdaoLanguages(std::string_view toc) {
  // One entry for each of the eight blocks CD-Text can have.
  std::vector<std::uint8_t> languages(8, 0);
  const std::size_t map = toc.find("LANGUAGE_MAP");
  if (map == std::string_view::npos) return languages;
  const std::size_t open = toc.find('{', map), close = toc.find('}', map);
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return languages;
  // Entries "<block> : <code>", the code a number or a two-letter name.
  std::string body(toc.substr(open + 1, close - open - 1));
  // With the separators turned into blanks, "0: 9" and "0 : EN" both split into two words, the
  // block and its code.
  for (char& c : body)
    if (c == ':' || c == ',' || c == '\n' || c == '\r' || c == '\t') c = ' ';
  std::vector<std::string> words;
  for (std::size_t i = 0; i < body.size();) {
    const std::size_t b = body.find_first_not_of(' ', i);
    if (b == std::string::npos) break;
    const std::size_t e = body.find(' ', b);
    words.push_back(body.substr(b, e == std::string::npos ? std::string::npos : e - b));
    i = e == std::string::npos ? body.size() : e;
  }
  // Words are taken in pairs; one left over at the end is ignored.
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    const int block = std::atoi(words[i].c_str());
    int code = 0;
    const std::string name = Upper(words[i + 1]);
    if (name == "EN")
      code = 0x09;
    else if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
      code = std::atoi(name.c_str());
    // A name other than EN leaves the code at 0, so its block stays unmapped, as does one whose
    // code does not fit a byte.
    if (block >= 0 && block < 8 && code > 0 && code < 256)
      languages[static_cast<std::size_t>(block)] = static_cast<std::uint8_t>(code);
  }
  return languages;
}

std::string DecodeCdrdaoText(std::string_view fromCdio, bool japanese) {
  // Back to the bytes libcdio read (it turned each byte into a Latin-1 character).
  std::string bytes;
  for (std::size_t i = 0; i < fromCdio.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = RUNOCodec::DecodeUtf8(fromCdio.substr(i), cp);
    // A character above 0xFF cannot have come from a single Latin-1 byte, so such text is returned
    // untouched, escapes included.
    if (n == 0 || cp > 0xFF) return std::string(fromCdio);
    bytes += static_cast<char>(cp);
    i += n;
  }
  std::string raw;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (bytes[i] != '\\' || i + 1 >= bytes.size()) {
      raw += bytes[i];
      continue;
    }
    const char next = bytes[i + 1];
    if (next >= '0' && next <= '7') {
      // At most three digits are read: \203 is 2 * 64 + 3 = 131, the byte 0x83. Values above 255,
      // such as \777, are cut to their low eight bits.
      unsigned value = 0;
      std::size_t j = i + 1;
      for (; j < bytes.size() && j < i + 4 && bytes[j] >= '0' && bytes[j] <= '7'; ++j)
        value = value * 8 + static_cast<unsigned>(bytes[j] - '0');
      raw += static_cast<char>(value & 0xFF);
      // The loop's own ++i then moves to the first character after the digits.
      i = j - 1;
    } else {
      raw += next;
      ++i;
    }
  }
  // Tested only now, because the escapes can supply bytes of a multibyte character.
  if (RUNOCodec::IsValidUtf8(raw)) return raw;
  return japanese ? RUNOCodec::Cp932ToUtf8(raw) : RUNOCodec::Latin1ToUtf8(raw);
}

// `code` and `text` are written only after every check has passed, so on false the caller's values
// are unchanged.
bool DecodeCdrdaoGenre(std::string_view fromCdio, int& code, std::string& text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!fromCdio.empty() && space(fromCdio.front())) fromCdio.remove_prefix(1);
  while (!fromCdio.empty() && space(fromCdio.back())) fromCdio.remove_suffix(1);
  if (fromCdio.size() < 2 || fromCdio.front() != '{' || fromCdio.back() != '}') return false;
  fromCdio = fromCdio.substr(1, fromCdio.size() - 2);
  std::string bytes;
  // Each round needs a number first, so "{ }" and a comma before the closing brace are refused.
  while (true) {
    while (!fromCdio.empty() && space(fromCdio.front())) fromCdio.remove_prefix(1);
    unsigned value = 0;
    std::size_t digits = 0;
    // Four digits at most keep the value below 10000; a fifth is then found where a comma should
    // be and refused.
    for (; digits < fromCdio.size() && fromCdio[digits] >= '0' && fromCdio[digits] <= '9' && digits < 4; ++digits)
      value = value * 10 + static_cast<unsigned>(fromCdio[digits] - '0');
    if (digits == 0 || value > 0xFF) return false;
    bytes += static_cast<char>(value);
    fromCdio.remove_prefix(digits);
    while (!fromCdio.empty() && space(fromCdio.front())) fromCdio.remove_prefix(1);
    if (fromCdio.empty()) break;
    if (fromCdio.front() != ',') return false;
    fromCdio.remove_prefix(1);
  }
  if (bytes.size() < 2) return false;
  // "{ 0, 5, 67, 0 }" gives code 5 and the text "C". The casts matter where char is signed: a byte
  // above 127 would otherwise make the code negative.
  code = (static_cast<std::uint8_t>(bytes[0]) << 8) | static_cast<std::uint8_t>(bytes[1]);
  const std::string_view rest = std::string_view(bytes).substr(2);
  // Without a zero byte the text runs to the end of the list.
  const std::string raw(rest.substr(0, rest.find('\0')));
  text = RUNOCodec::IsValidUtf8(raw) ? raw : RUNOCodec::Latin1ToUtf8(raw);
  return true;
}

}  // namespace RUNOImageToc
