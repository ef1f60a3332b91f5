/*
 * Reads xmcd entries into disc records and holds the fixed genre and language lists. FromXmcd
 * walks an entry twice, first to settle the code page of its non-UTF-8 lines, then to decode each
 * line and gather the fields, which are unescaped once complete. XmcdOffsets reads the other half
 * of the entry, the track offsets in its "#" comment lines. Tracks, discs and list entries are
 * numbered from 1 for callers, though stored from 0.
 */
#include "lookup/crunocddbdisc.h"

#include <cstdlib>
#include <map>

#include "io/crunocodec.h"
#include "lookup/crunocddbcharset.h"

namespace {

// Works in one pass, so an escaped backslash is used up before the letter after it is seen: two
// backslashes and an "n" give one backslash and "n", not a line break. An unknown escape or a
// backslash at the end is kept as it stands.
std::string Unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[i + 1];
      if (next == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (next == 't') {
        out += '\t';
        ++i;
        continue;
      }
      if (next == '\\') {
        out += '\\';
        ++i;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

// Folds only A-Z, whatever the locale; other bytes, such as those of UTF-8 letters, must be equal.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Calls f with each line, without its "\n" or "\r\n". A text that ends in a line break yields one
// more, empty line, and an empty text yields one empty line, so callbacks must accept those.
template <class F>
void ForEachLine(std::string_view text, F f) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (end == text.size()) break;
    start = end + 1;
  }
}

}  // namespace

std::string CRUNOCddbDisc::GetTrackTitle(int track) const {
  // A track outside the list gives an empty title, not an error.
  if (track < 1 || track > GetTrackCount()) return {};
  return m_trackTitles[static_cast<std::size_t>(track - 1)];
}

void CRUNOCddbDisc::SetDiscTitle(std::string_view dtitle) {
  // Only the first separator counts: "A / B / C" gives artist "A" and title "B / C". Without one,
  // the whole text serves as both.
  const std::size_t sep = dtitle.find(" / ");
  if (sep == std::string_view::npos) {
    m_strArtist = m_strTitle = std::string(dtitle);
  } else {
    m_strArtist = std::string(dtitle.substr(0, sep));
    m_strTitle = std::string(dtitle.substr(sep + 3));
  }
}

CRUNOCddbDisc CRUNOCddbDisc::FromXmcd(std::string_view entry, std::string category, std::string discid) {
  std::string dtitle, dyear, dgenre, extd;
  std::map<int, std::string> titles;
  // Each line is UTF-8 when it reads as UTF-8 (entries edited by several programs mix it
  // with older code pages), else in the one code page detected over all the lines that are
  // not, so one odd byte spoils no other line and a short line is read as its entry is.
  std::string foreign;
  ForEachLine(entry, [&](std::string_view line) {
    if (!line.empty() && line.front() != '#' && !RUNOCodec::IsValidUtf8(line)) foreign.append(line).append("\n");
  });
  const RUNOCddbCharset::Set set = foreign.empty() ? RUNOCddbCharset::Set::latin1 : RUNOCddbCharset::Detect(foreign);
  ForEachLine(entry, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    // Declared outside the if because line becomes a view of it and is used to the end of the
    // callback.
    std::string decoded;
    if (!RUNOCodec::IsValidUtf8(line)) {
      // Decoding must come before unescaping: in Shift_JIS and Big5 the second byte of a character
      // can be 0x5C, the backslash.
      decoded = RUNOCddbCharset::ToUtf8(line, set);
      line = decoded;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    // A long value is spread over several lines with the same key, so the pieces are appended in
    // file order, with no blank added or removed.
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "DTITLE")
      dtitle += value;
    else if (key == "DYEAR")
      dyear += value;
    else if (key == "DGENRE")
      dgenre += value;
    else if (key == "EXTD")
      extd += value;
    else if (key.size() > 6 && key.size() <= 8 && key.substr(0, 6) == "TTITLE") {
      // The key has one or two digits after "TTITLE" and counts from 0: TTITLE0 is track 1. Any
      // other character there drops the line.
      int n = 0;
      for (char c : key.substr(6)) {
        if (c < '0' || c > '9') return;
        n = n * 10 + (c - '0');
      }
      // Index 98 is track 99, the last one accepted; TTITLE99 is ignored.
      if (n < 99) titles[n] += value;
    }
  });
  CRUNOCddbDisc disc;
  // Unescaped only now that the pieces are joined, since an escape may be split between two lines.
  disc.SetDiscTitle(Unescape(dtitle));
  disc.m_strYear = Unescape(dyear);
  disc.m_strNotes = Unescape(extd);
  // Must come before category is moved from on the next line.
  disc.m_strGenreId = dgenre.empty() ? category : Unescape(dgenre);
  disc.m_strCategory = std::move(category);
  disc.m_strDiscId = std::move(discid);
  if (!titles.empty()) {
    // The highest index sets the size: with only TTITLE0 and TTITLE4 there are 5 tracks, and
    // tracks 2 to 4 have empty titles.
    disc.m_trackTitles.resize(static_cast<std::size_t>(titles.rbegin()->first + 1));
    for (auto& [n, raw] : titles) disc.m_trackTitles[static_cast<std::size_t>(n)] = Unescape(raw);
  }
  // CRUNOCddbControl::Matched takes a single candidate as exact only with this flag set.
  disc.m_bComplete = true;
  return disc;
}

// Collects the numbers after the "Track frame offsets" heading: "# 150", "# 18000" and then a bare
// "#" give 150 and 18000. Without the heading the result is empty.
std::vector<unsigned long> CRUNOCddbDisc::XmcdOffsets(std::string_view entry) {
  std::vector<unsigned long> offsets;
  bool inList = false;
  bool done = false;
  ForEachLine(entry, [&](std::string_view line) {
    if (done || line.empty() || line.front() != '#') return;
    std::string_view body = line.substr(1);
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    if (!inList) {
      if (body.substr(0, 19) == "Track frame offsets") inList = true;
      return;
    }
    if (body.empty() || body.front() < '0' || body.front() > '9') {
      // A line without a number ends the list only once an offset was read, so blank comment lines
      // under the heading do no harm. Ending there keeps later numbers in the comments out of the
      // list.
      done = !offsets.empty();
      return;
    }
    // The view has no terminating zero, so strtoul needs a copy; it stops at the first character
    // that is not a digit.
    offsets.push_back(std::strtoul(std::string(body).c_str(), nullptr, 10));
  });
  return offsets;
}

CRUNOCddbDiscPtr CRUNOCddbDiscs::GetDisc(int n) const {
  // Null for a number out of range, so callers must test the result.
  if (n < 1 || n > GetCount()) return nullptr;
  return m_discs[static_cast<std::size_t>(n - 1)];
}

// Built on the first call and kept until the program ends, so the reference stays valid. Entries
// are reached by position through GetEntry, with "unknown" as number 1; inserting one shifts the
// numbers after it.
const CRUNOCddbList& CRUNOCddbList::Genres() {
  static const CRUNOCddbList list{{
      {"unknown", kRUNOCddbUnknown},
      {"blues", "ブルース"},
      {"classical", "クラシック"},
      {"country", "カントリー"},
      {"data", "データ"},
      {"folk", "フォーク"},
      {"jazz", "ジャズ"},
      {"misc", "その他"},
      {"newage", "ニューエイジ"},
      {"reggae", "レゲエ"},
      {"rock", "ロック"},
      {"soundtrack", "サウンドトラック"},
      {"pop", "ポップス"},
      {"j-pop", "J-POP"},
      {"anime", "アニメ"},
      {"soul", "ソウル"},
      {"electronic", "エレクトロニック"},
      {"hip-hop", "ヒップホップ"},
      {"metal", "メタル"},
      {"punk", "パンク"},
      {"world", "ワールド"},
      {"vocal", "ボーカル"},
      {"children", "子供向け"},
  }};
  return list;
}

// Shared and numbered in the same way as the genres.
const CRUNOCddbList& CRUNOCddbList::Languages() {
  static const CRUNOCddbList list{{
      {"unknown", kRUNOCddbUnknown},
      {"ja", "日本語"},
      {"en", "英語"},
      {"de", "ドイツ語"},
      {"fr", "フランス語"},
      {"it", "イタリア語"},
      {"es", "スペイン語"},
      {"pt", "ポルトガル語"},
      {"nl", "オランダ語"},
      {"sv", "スウェーデン語"},
      {"ru", "ロシア語"},
      {"ko", "韓国語"},
      {"zh", "中国語"},
      {"la", "ラテン語"},
  }};
  return list;
}

// The pointer leads into the list itself and is valid only as long as that list; out of range
// gives null.
const CRUNOCddbList::Entry* CRUNOCddbList::GetEntry(int n) const {
  if (n < 1 || n > GetCount()) return nullptr;
  return &m_entries[static_cast<std::size_t>(n - 1)];
}

// An id not in the list is returned unchanged, so a genre an entry made up still has a text to
// show. "ROCK" finds the entry "rock".
std::string CRUNOCddbList::GetNameForId(std::string_view id) const {
  for (const Entry& entry : m_entries)
    if (EqualNoCase(entry.id, id)) return entry.name;
  return std::string(id);
}
