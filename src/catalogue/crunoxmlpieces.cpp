#include "catalogue/crunoxmlpieces.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace RUNOXmlPieces {

namespace {

// The document's start is read in one window; a prolog longer than this is not split.
constexpr std::size_t kHeadWindow = std::size_t{64} << 10;
// Cuts are searched for in windows of this size.
constexpr std::size_t kSearchWindow = std::size_t{64} << 10;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.size() - std::min(at, text.size()) >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

// The encodings whose documents may be cut: the libxml2 default and every name under which
// the import reads code page 932.
bool CanCut(std::string_view encoding) {
  static constexpr std::string_view kNames[] = {"UTF-8",        "Shift_JIS",  "SJIS",   "Shift-JIS",
                                                "MS_Kanji",     "csShiftJIS", "x-sjis", "Windows-31J",
                                                "csWindows31J", "MS932",      "CP932"};
  for (std::string_view name : kNames)
    if (name.size() == encoding.size() && std::equal(name.begin(), name.end(), encoding.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return true;
  return false;
}

// The value of the declaration's encoding pseudo-attribute, or empty when it has none.
bool EncodingOf(std::string_view decl, std::string_view& encoding) {
  encoding = {};
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return true;
  std::size_t i = at + 8;
  while (i < decl.size() && IsSpace(decl[i])) ++i;
  if (i == decl.size() || decl[i] != '=') return false;
  ++i;
  while (i < decl.size() && IsSpace(decl[i])) ++i;
  if (i == decl.size() || (decl[i] != '"' && decl[i] != '\'')) return false;
  const std::size_t end = decl.find(decl[i], i + 1);
  if (end == std::string_view::npos) return false;
  encoding = decl.substr(i + 1, end - i - 1);
  return true;
}

// Where the start tag beginning at `at` ends (the offset of its '>'), with quoted attribute
// values passed over; npos when it does not end in `text`.
std::size_t TagEnd(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = text.find(c, i + 1);
      if (i == std::string_view::npos) return i;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }

// The offset of the first cut at or after `from` and before `limit`: a line feed, one tab
// and a start tag; the cut is at the '<'. `limit` when there is none.
std::uint64_t FindCut(const ReadAt& read, std::uint64_t from, std::uint64_t limit) {
  // Each window overlaps the previous one by the pattern's length less one.
  constexpr std::size_t kPattern = 4;
  std::string window(kSearchWindow, '\0');
  for (std::uint64_t at = from; at < limit;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kSearchWindow, limit - at + 3));
    const std::size_t got = read(at, window.data(), want);
    if (got < kPattern) break;
    const std::string_view bytes(window.data(), got);
    for (std::size_t i = bytes.find('\n'); i != std::string_view::npos && i + kPattern <= got;
         i = bytes.find('\n', i + 1)) {
      if (bytes[i + 1] == '\t' && bytes[i + 2] == '<' && IsNameStart(bytes[i + 3])) {
        const std::uint64_t cut = at + i + 2;
        return cut < limit ? cut : limit;
      }
    }
    if (got < want) break;
    at += got - (kPattern - 1);
  }
  return limit;
}

}  // namespace

bool MakePlan(const ReadAt& read, std::uint64_t size, std::size_t count, Plan& plan) {
  plan = Plan();
  if (count < 2 || size == 0) return false;
  std::string window(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadWindow)), '\0');
  window.resize(read(0, window.data(), window.size()));
  const std::string_view text(window);

  std::size_t pos = StartsWith(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
  std::size_t declEnd = pos;  // the byte-order mark and the declaration end here
  if (StartsWith(text, pos, "<?xml") && pos + 5 < text.size() && IsSpace(text[pos + 5])) {
    const std::size_t end = text.find("?>", pos);
    if (end == std::string_view::npos) return false;
    std::string_view encoding;
    if (!EncodingOf(text.substr(pos, end - pos), encoding)) return false;
    if (!encoding.empty() && !CanCut(encoding)) return false;
    declEnd = pos = end + 2;
  }
  // Comments and processing instructions may stand before the root; a document type
  // declaration is read by the whole-document path.
  for (;;) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    if (StartsWith(text, pos, "<!--")) {
      const std::size_t end = text.find("-->", pos + 4);
      if (end == std::string_view::npos) return false;
      pos = end + 3;
    } else if (StartsWith(text, pos, "<?")) {
      const std::size_t end = text.find("?>", pos + 2);
      if (end == std::string_view::npos) return false;
      pos = end + 2;
    } else {
      break;
    }
  }
  if (!StartsWith(text, pos, "<ARTIST") || pos + 7 >= text.size()) return false;
  if (text[pos + 7] != '>' && !IsSpace(text[pos + 7])) return false;
  const std::size_t tagEnd = TagEnd(text, pos);
  if (tagEnd == std::string_view::npos || text[tagEnd - 1] == '/') return false;

  plan.starts.push_back(0);
  const std::uint64_t first = tagEnd + 1;
  for (std::size_t k = 1; k < count; ++k) {
    const std::uint64_t target = std::max<std::uint64_t>(size / count * k, std::max(first, plan.starts.back() + 1));
    const std::uint64_t limit = std::max<std::uint64_t>(target, size / count * (k + 1));
    if (target >= size) break;
    const std::uint64_t cut = FindCut(read, target, std::min(limit, size));
    if (cut < std::min(limit, size)) plan.starts.push_back(cut);
  }
  if (plan.starts.size() < 2) {
    plan = Plan();
    return false;
  }
  plan.head.assign(text.substr(0, declEnd));
  plan.head.append(text.substr(pos, tagEnd + 1 - pos));
  plan.tail = "</ARTIST>";
  return true;
}

}  // namespace RUNOXmlPieces
