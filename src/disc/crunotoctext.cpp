#include "disc/crunotoctext.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "disc/ccomerror.h"

namespace {

constexpr std::uint32_t kLeadIn = 150;
// Sectors of 100 hours: far beyond any CD, small enough that no sum overflows.
constexpr std::uint64_t kMaxSectors = 100u * 3600u * 75u;

[[noreturn]] void BadText(const std::string& why) {
  throw CComError(RUNO_E_CDDB_BADTOC, "目次 (TOC) を読み取れませんでした: " + why);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A whole unsigned decimal number, nothing else; none when it is not one or too large.
std::optional<std::uint32_t> Number(std::string_view s) {
  s = Trim(s);
  if (s.empty() || s.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > kMaxSectors) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A time of the tables ("4:02.45", "04:02:45"): digits with ':' and '.' between them.
bool IsTime(std::string_view s) {
  s = Trim(s);
  if (s.empty() || !IsDigit(s.front()) || !IsDigit(s.back())) return false;
  for (char c : s)
    if (!IsDigit(c) && c != ':' && c != '.') return false;
  return true;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct Track {
  std::uint32_t number;
  std::uint32_t start;
  std::uint32_t end;
};

// The TOC of the tracks as a log lists them: numbered 1, 2, 3, ... each starting after the
// one before has ended.
CRUNOCddbToc TocOfTracks(const std::vector<Track>& tracks) {
  std::vector<std::uint32_t> offsets;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].number != i + 1) BadText("トラック番号が 1 から順に並んでいません");
    if (tracks[i].end < tracks[i].start) BadText("トラックの終わりが始まりより前です");
    if (i > 0 && tracks[i].start <= tracks[i - 1].end) BadText("トラックが重なっています");
    offsets.push_back(tracks[i].start + kLeadIn);
  }
  return CRUNOCddbToc(std::move(offsets), tracks.back().end + 1 + kLeadIn);
}

// One row of an EAC or XLD table: "n | time | time | start | end".
std::optional<Track> TableRow(std::string_view line) {
  std::vector<std::string_view> cells;
  while (true) {
    const std::size_t bar = line.find('|');
    cells.push_back(line.substr(0, bar));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  if (cells.size() != 5 || !IsTime(cells[1]) || !IsTime(cells[2])) return std::nullopt;
  const auto number = Number(cells[0]), start = Number(cells[3]), end = Number(cells[4]);
  if (!number || !start || !end) return std::nullopt;
  return Track{*number, *start, *end};
}

// The first run of table rows; the table ends at the first line that is none once it began
// (a combined log lists the TOC again for each rip).
std::vector<Track> TableTracks(const std::vector<std::string_view>& lines) {
  std::vector<Track> tracks;
  for (std::string_view line : lines) {
    if (const auto row = TableRow(line))
      tracks.push_back(*row);
    else if (!tracks.empty())
      break;
  }
  return tracks;
}

std::size_t Indent(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// The value of a "key: value" line whose key is `key`, none for another line.
std::optional<std::string_view> Entry(std::string_view line, std::string_view key) {
  line = Trim(line);
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') return std::nullopt;
  return Trim(line.substr(key.size() + 1));
}

// whipper's block: "TOC:" at the left margin, then per track "  n:" with its entries indented
// below it, up to the next line at the left margin.
std::vector<Track> WhipperTracks(const std::vector<std::string_view>& lines) {
  std::vector<Track> tracks;
  std::size_t i = 0;
  while (i < lines.size() && Trim(lines[i]) != "TOC:") ++i;
  if (i == lines.size() || Indent(lines[i]) != 0) return tracks;
  // The entries of the track being read; -1 until its block gives them.
  std::int64_t start = -1, end = -1;
  auto close = [&] {
    if (tracks.empty()) return;
    if (start < 0 || end < 0) BadText("whipper の TOC にトラックの開始セクタまたは終了セクタがありません");
    tracks.back().start = static_cast<std::uint32_t>(start);
    tracks.back().end = static_cast<std::uint32_t>(end);
    start = end = -1;
  };
  for (++i; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (Trim(line).empty()) continue;
    if (Indent(line) == 0) break;
    const std::string_view item = Trim(line);
    if (item.back() == ':' && Number(item.substr(0, item.size() - 1))) {
      close();
      tracks.push_back(Track{*Number(item.substr(0, item.size() - 1)), 0, 0});
    } else if (const auto value = Entry(line, "Start sector")) {
      if (const auto n = Number(*value)) start = *n;
    } else if (const auto value2 = Entry(line, "End sector")) {
      if (const auto n = Number(*value2)) end = *n;
    }
  }
  close();
  return tracks;
}

// Numbers alone, separated by spaces, line breaks or "+"; none when anything else is there.
std::optional<std::vector<std::uint32_t>> Numbers(std::string_view text) {
  std::vector<std::uint32_t> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsSpace(text[i]) || text[i] == '\n' || text[i] == '+') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j == i) return std::nullopt;
    const auto value = Number(text.substr(i, j - i));
    if (!value) return std::nullopt;
    numbers.push_back(*value);
    if (numbers.size() > CRUNOCddbToc::kMaxTracks + 3) BadText("トラックが多すぎます");
    i = j;
  }
  return numbers;
}

}  // namespace

namespace RUNOTocText {

Result Parse(std::string_view text) {
  // A UTF-8 byte order mark, as a log saved by a Windows editor begins.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string_view> lines = Lines(text);
  if (const std::vector<Track> tracks = TableTracks(lines); !tracks.empty())
    return {TocOfTracks(tracks), Format::eacTable};
  if (const std::vector<Track> tracks = WhipperTracks(lines); !tracks.empty())
    return {TocOfTracks(tracks), Format::whipper};
  const auto numbers = Numbers(text);
  if (!numbers || numbers->empty())
    BadText("リッピング ログの TOC の表 (EAC, XLD, whipper) も、数字だけの TOC も見つかりません");
  const std::vector<std::uint32_t>& n = *numbers;
  // MusicBrainz's form: first and last track, lead-out, one start per track from the first.
  if (n.size() >= 4 && n[0] >= 1 && n[1] >= n[0] && n[1] - n[0] + 1 == n.size() - 3 && n[2] > n.back()) {
    std::vector<std::uint32_t> offsets(n.begin() + 3, n.end());
    return {CRUNOCddbToc(std::move(offsets), n[2]), Format::musicBrainz};
  }
  if (n.size() < 2) BadText("トラックの開始位置とリードアウトの位置が必要です");
  std::vector<std::uint32_t> offsets(n.begin(), n.end() - 1);
  return {CRUNOCddbToc(std::move(offsets), n.back()), Format::offsets};
}

}  // namespace RUNOTocText
