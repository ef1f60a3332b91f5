#include "catalogue/crunosearch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoshownorder.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunothreads.h"
#include "catalogue/crunotrack.h"
#include "io/crunocodec.h"

namespace RUNOSearch {
namespace {

// A code no CP932 text holds: what a typed character without a CP932 form folds to.
constexpr char16_t kNoCode = 0xFFFF;
// What a byte that is not UTF-8 folds to in an exact text: above every character's value.
constexpr char32_t kNoCharacter = 0x120000;
// The half-width voiced and semi-voiced sound marks ﾞ and ﾟ.
constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;

// Half-width katakana U+FF61..U+FF9F and the full-width characters they fold to.
constexpr char16_t kHalfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};

// The folded code point of a code point.
std::uint32_t FoldCodePoint(std::uint32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + ('a' - 'A');
  if (cp >= 0xFF01 && cp <= 0xFF5E) return FoldCodePoint(cp - 0xFF01 + 0x21);  // full-width ASCII
  if (cp == 0x3000) return ' ';                                                // ideographic space
  if (cp >= 0xFF61 && cp <= 0xFF9F) return kHalfWidthKana[cp - 0xFF61];
  if ((cp >= 0x3041 && cp <= 0x3096) || cp == 0x309D || cp == 0x309E) return cp + 0x60;  // hiragana
  return cp;
}

// The folding of every CP932 code, and which folded katakana take the voiced marks.
class FoldTables {
 public:
  static const FoldTables& Get() {
    static const FoldTables tables;
    return tables;
  }

  char16_t Fold(char16_t code) const { return m_fold[code]; }
  // The voiced (mark ﾞ) or semi-voiced (mark ﾟ) form of a folded katakana code, 0 when none.
  char16_t Voiced(char16_t code, bool semi) const {
    const auto it = (semi ? m_semiVoiced : m_voiced).find(code);
    return it == (semi ? m_semiVoiced : m_voiced).end() ? 0 : it->second;
  }

 private:
  FoldTables() : m_fold(0x10000) {
    for (std::uint32_t code = 0; code < 0x10000; ++code) {
      m_fold[code] = static_cast<char16_t>(code);
      std::string bytes;
      if (code >= 0x100) bytes.push_back(static_cast<char>(code >> 8));
      bytes.push_back(static_cast<char>(code & 0xFF));
      std::uint32_t cp = 0;
      if (RUNOCodec::DecodeCp932(bytes, cp) != bytes.size()) continue;
      const std::uint16_t folded = RUNOCodec::EncodeCp932(FoldCodePoint(cp));
      if (folded != 0 || cp == 0) m_fold[code] = folded;
    }
    // Katakana that take the voiced mark are followed by their voiced form in Unicode (and
    // the h-row by the semi-voiced one after it); ウ becomes ヴ.
    auto add = [](std::unordered_map<char16_t, char16_t>& map, std::uint32_t from, std::uint32_t to) {
      map[RUNOCodec::EncodeCp932(from)] = RUNOCodec::EncodeCp932(to);
    };
    for (std::uint32_t cp = 0x30AB; cp <= 0x30C1; cp += 2) add(m_voiced, cp, cp + 1);
    for (std::uint32_t cp : {0x30C4u, 0x30C6u, 0x30C8u}) add(m_voiced, cp, cp + 1);
    for (std::uint32_t cp = 0x30CF; cp <= 0x30DB; cp += 3) {
      add(m_voiced, cp, cp + 1);
      add(m_semiVoiced, cp, cp + 2);
    }
    add(m_voiced, 0x30A6, 0x30F4);
  }

  std::vector<char16_t> m_fold;
  std::unordered_map<char16_t, char16_t> m_voiced;
  std::unordered_map<char16_t, char16_t> m_semiVoiced;
};

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::size_t FoldTo(std::string_view cp932, char16_t* out);

// How common a folded ASCII letter is in English text, 0 (rare) to 25; other codes count as
// rare.
std::size_t LetterCommonness(char16_t code) {
  static constexpr std::string_view kByFrequency = "zqxjkvbpygfwmucldrhsnioate";
  const std::size_t at = code < 0x80 ? kByFrequency.find(static_cast<char>(code)) : std::string_view::npos;
  return at == std::string_view::npos ? 0 : at;
}

// Matches a folded needle in folded texts: Boyer-Moore-Horspool with the shift table keyed
// by the low byte of a code (the smallest shift of the codes sharing it), so the table is a
// plain array.
class CMatcher final {
 public:
  explicit CMatcher(FoldedText needle) : m_needle(std::move(needle)) {
    m_shift.fill(m_needle.size());
    for (std::size_t i = 0; i + 1 < m_needle.size(); ++i) m_shift[m_needle[i] & 0xFF] = m_needle.size() - 1 - i;
    ChooseKeyCode();
  }

  bool Matches(std::string_view cp932) {
    const std::size_t n = m_needle.size();
    if (cp932.size() < n) return false;  // a character is at least one byte
    if (!MayHoldKeyCode(cp932)) return false;
    // Grown only, never cleared: the fold writes every code it reports.
    if (m_buffer.size() < cp932.size()) m_buffer.resize(std::max(cp932.size(), 2 * m_buffer.size()));
    const std::size_t length = FoldTo(cp932, m_buffer.data());
    if (length < n) return false;
    const char16_t* text = m_buffer.data();
    const char16_t* needle = m_needle.data();
    const char16_t last = needle[n - 1];
    for (std::size_t at = 0; at + n <= length;) {
      const char16_t c = text[at + n - 1];
      if (c == last && std::equal(needle, needle + n - 1, text + at)) return true;
      at += m_shift[c & 0xFF];
    }
    return false;
  }

 private:
  // Most texts hold none of the stored codes that fold to one chosen code of the needle; a
  // walk over the stored codes that only tests a bit tells them apart before any folding.
  // The chosen code is the one with the fewest stored codes folding to it.
  void ChooseKeyCode() {
    const FoldTables& tables = FoldTables::Get();
    std::size_t best = SIZE_MAX;
    for (char16_t wanted : m_needle) {
      std::vector<bool> bits(0x10000);
      std::size_t count = 0;
      for (std::uint32_t code = 0; code < 0x10000; ++code) {
        const char16_t folded = tables.Fold(static_cast<char16_t>(code));
        // A half-width kana that a voiced mark turns into the wanted code counts as well.
        if (folded == wanted || tables.Voiced(folded, false) == wanted || tables.Voiced(folded, true) == wanted) {
          bits[code] = true;
          ++count;
        }
      }
      // Between codes with as many stored forms, the letter less common in text is the
      // sharper test (a "v" rules out more titles than an "l").
      const std::size_t rank = count * 32 + LetterCommonness(wanted);
      if (rank < best) {
        best = rank;
        m_keyCodes = std::move(bits);
      }
    }
  }

  bool MayHoldKeyCode(std::string_view cp932) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cp932.data());
    const std::size_t n = cp932.size();
    for (std::size_t i = 0; i < n;) {
      const unsigned char b = bytes[i++];
      std::uint32_t code = b;
      if (IsLeadByte(b) && i < n) code = static_cast<std::uint32_t>(b << 8 | bytes[i++]);
      if (m_keyCodes[code]) return true;
    }
    return false;
  }

  FoldedText m_needle;
  std::array<std::size_t, 256> m_shift{};
  std::vector<bool> m_keyCodes;
  std::vector<char16_t> m_buffer;
};

// Matches a needle folded by FoldExact in exact texts, folded the same way.
class CExactMatcher final {
 public:
  explicit CExactMatcher(std::u32string needle) : m_needle(std::move(needle)) {}

  bool Matches(std::string_view utf8) {
    if (m_needle.empty()) return false;
    m_buffer = FoldExact(utf8);
    return m_buffer.find(m_needle) != std::u32string::npos;
  }

 private:
  std::u32string m_needle;
  std::u32string m_buffer;
};

// The name of an artist as shown: its exact name where that applies.
std::string ShownName(const CRUNOArtist& artist) {
  const std::string& exact = artist.ExactNameView();
  if (!exact.empty() && RUNOExact::Applies(artist.NameView(), exact)) return exact;
  return RUNOCodec::Cp932ToUtf8(artist.NameView());
}

// The path of a child artist: its parent's path and its own name.
std::string ChildPath(const std::string& path, const CRUNOArtist& child) {
  std::string out = path;
  if (!out.empty()) out += '/';
  out += child.NameView();
  return out;
}

bool Wants(Field wanted, Field field) { return wanted == Field::all || wanted == field; }

// The disc's and the track's texts the search looks at, in the table's order (the order of a
// disc's hits).
constexpr auto kDiscSearched = RUNODiscFields::Searched<RUNODiscFields::Record::kDisc>();
constexpr auto kTrackSearched = RUNODiscFields::Searched<RUNODiscFields::Record::kTrack>();
constexpr auto kFactSearched = RUNODiscFields::SearchedFacts();

// One artist's own share of a search's hits: the hit on its name and the hits in its discs.
// The walk over the whole catalogue splits into these, so they can be looked through apart.
struct ArtistHits {
  std::vector<Hit> nameHits;
  std::vector<Hit> discHits;
};

// Which reading form of a disc's searched text a name has: the title's, the disc artist's,
// or none (a text without a reading).
int ReadingSlot(const RUNODiscFields::Field& field) {
  if (field.id == RUNODiscFields::Id::title) return 0;
  if (field.id == RUNODiscFields::Id::artist) return 1;
  return -1;
}

class CFinder final {
 public:
  CFinder(const CMatcher& matcher, const CExactMatcher& exactMatcher, const CRUNONameMatcher* names, Field field,
          const std::atomic<bool>* cancel)
      : m_matcher(matcher), m_exactMatcher(exactMatcher), m_pNames(names), m_field(field), m_pCancel(cancel) {}

  // Looks through the artist at `at` of the snapshot, its texts as `artist` holds them and the
  // readings' forms as the snapshot's own `stored` does.
  void Search(std::size_t at, const CSnapshot::Artist& artist, const CSnapshot::Artist& stored, ArtistHits& out) {
    if (Cancelled()) return;
    // The root's own name is no hit.
    if (at != 0 && Wants(m_field, Field::artist)) {
      RUNONameMatch::Form form = RUNONameMatch::Form::none;
      if (Matches(artist.name, artist.exactName))
        form = RUNONameMatch::Form::text;
      else if (m_pNames)
        form = ReadingForm(CSnapshot::NameForms(stored));
      if (form != RUNONameMatch::Form::none)
        out.nameHits.push_back(Make(Hit::Kind::artist, Field::artist, artist, nullptr, nullptr, 0, 0, artist.name,
                                    artist.exactName, form));
    }
    std::vector<Hit>& hits = out.discHits;
    for (std::size_t k = 0; k < artist.discs.size() && !Cancelled(); ++k) {
      const CSnapshot::Disc& disc = artist.discs[k];
      const std::size_t number = k + 1;
      for (std::size_t i = 0; i < kDiscSearched.size(); ++i) {
        const Field field = kDiscSearched[i]->search.field;
        const std::string_view text = disc.texts[i];
        if (!Wants(m_field, field)) continue;
        const std::string_view exact = ExactOf(artist, disc, CSnapshot::kDiscItself, i);
        RUNONameMatch::Form form = RUNONameMatch::Form::none;
        if (Matches(text, exact)) {
          form = RUNONameMatch::Form::text;
        } else if (const int slot = ReadingSlot(*kDiscSearched[i]); slot >= 0 && m_pNames) {
          form = ReadingForm(CSnapshot::DiscForms(stored, k, slot == 1));
        }
        if (form != RUNONameMatch::Form::none)
          hits.push_back(Make(Hit::Kind::disc, field, artist, disc.pDisc, nullptr, number, 0, text, exact, form));
      }
      for (std::size_t i = 0; i < kFactSearched.size(); ++i) {
        const Field field = kFactSearched[i]->search.field;
        const std::string_view text = disc.facts[i];
        if (Wants(m_field, field) && Matches(text, {}))
          hits.push_back(Make(Hit::Kind::disc, field, artist, disc.pDisc, nullptr, number, 0, text, {}));
      }
      for (std::size_t i = 0; i < kTrackSearched.size(); ++i)
        if (Wants(m_field, kTrackSearched[i]->search.field)) Tracks(artist, disc, number, i, hits);
    }
  }

 private:
  void Tracks(const CSnapshot::Artist& artist, const CSnapshot::Disc& disc, std::size_t number, std::size_t text,
              std::vector<Hit>& hits) {
    const CSnapshot::Track* tracks = artist.tracks.data() + disc.firstTrack;
    const Field field = kTrackSearched[text]->search.field;
    for (std::size_t k = 0; k < disc.trackCount; ++k) {
      const std::string_view title = tracks[k].texts[text];
      const std::string_view exact = ExactOf(artist, disc, static_cast<std::uint32_t>(k), text);
      if (Matches(title, exact))
        hits.push_back(
            Make(Hit::Kind::track, field, artist, disc.pDisc, tracks[k].pTrack, number, k + 1, title, exact));
    }
  }

  // A text kept exactly is matched as it is shown; any other as stored.
  bool Matches(std::string_view stored, std::string_view exact) {
    return exact.empty() ? m_matcher.Matches(stored) : m_exactMatcher.Matches(exact);
  }

  static std::string_view ExactOf(const CSnapshot::Artist& artist, const CSnapshot::Disc& disc, std::uint32_t track,
                                  std::size_t text) {
    for (std::uint32_t i = 0; i < disc.exactCount; ++i) {
      const CSnapshot::Exact& e = artist.exacts[disc.firstExact + i];
      if (e.track == track && e.text == text) return e.utf8;
    }
    return {};
  }

  static Hit Make(Hit::Kind kind, Field field, const CSnapshot::Artist& artist, const CRUNODisc* disc,
                  const CRUNOTrack* track, std::size_t number, std::size_t trackNumber, std::string_view text,
                  std::string_view exact, RUNONameMatch::Form form = RUNONameMatch::Form::text) {
    return {kind,  field,       artist.pArtist,   disc, track, number, trackNumber, text,
            exact, artist.path, artist.shownPath, form};
  }

  // The reading form of a name that holds the needle, or none; only with readings.
  RUNONameMatch::Form ReadingForm(const CRUNONameForms& forms) const { return m_pNames->Match(forms); }

  bool Cancelled() const { return m_pCancel && m_pCancel->load(std::memory_order_relaxed); }

  CMatcher m_matcher;
  CExactMatcher m_exactMatcher;
  const CRUNONameMatcher* m_pNames;
  Field m_field;
  const std::atomic<bool>* m_pCancel;
};

// Puts the parts' hits together in catalogue order: an artist's name, its artists, its discs.
void Assemble(const CSnapshot& snapshot, std::vector<ArtistHits>& parts, std::size_t at, std::vector<Hit>& out) {
  ArtistHits& part = parts[at];
  std::move(part.nameHits.begin(), part.nameHits.end(), std::back_inserter(out));
  for (std::size_t child : snapshot.Artists()[at].children) Assemble(snapshot, parts, child, out);
  std::move(part.discHits.begin(), part.discHits.end(), std::back_inserter(out));
}

// How many threads look through a catalogue of `discs` discs: one for a small catalogue,
// where starting threads would cost more than they save.
unsigned SearchThreads(std::size_t discs) {
  constexpr std::size_t kDiscsPerThread = 10000;
  const std::size_t wanted = std::max<std::size_t>(1, discs / kDiscsPerThread);
  return static_cast<unsigned>(std::min<std::size_t>(wanted, RUNOWorkerThreads()));
}

// A disc as the duplicate search first sees it: its artist by number, so no path is made
// for the many discs that end up in no group.
struct DiscRef {
  const CRUNODisc* pDisc;
  std::uint32_t artist;  // index into the artists' paths
  std::uint32_t number;  // place in its artist from 1
};

// An artist of the duplicate search with its paths, stored and as shown (see Hit).
struct ArtistRef {
  const CRUNOArtist* pArtist;
  std::string path;
  std::string shownPath;
};

// The shown path of `child` of an artist with these paths: empty while no name on it is
// kept exactly.
std::string ChildShownPath(const std::string& path, const std::string& shownPath, const CRUNOArtist& child) {
  const bool exact = !child.ExactNameView().empty() && RUNOExact::Applies(child.NameView(), child.ExactNameView());
  if (!exact && shownPath.empty()) return {};
  std::string shown = shownPath.empty() ? RUNOCodec::Cp932ToUtf8(path) : shownPath;
  if (!shown.empty()) shown += '/';
  shown += ShownName(child);
  return shown;
}

// Every disc in dump order (or with the artists in `order`) with its place in its artist,
// and each artist's path.
void CollectDiscs(const CRUNOArtist& artist, const std::string& path, const std::string& shownPath,
                  const CRUNOShownOrder* order, std::vector<DiscRef>& discs, std::vector<ArtistRef>& artists) {
  const auto collect = [&](const CRUNOArtist& sub) {
    CollectDiscs(sub, ChildPath(path, sub), ChildShownPath(path, shownPath, sub), order, discs, artists);
  };
  if (order) {
    for (const CRUNOArtist* sub : order->Children(artist)) collect(*sub);
  } else {
    for (auto pos = artist.GetFirstSubArtistPosition(); pos;) collect(*artist.GetNext(pos));
  }
  const auto at = static_cast<std::uint32_t>(artists.size());
  artists.push_back({&artist, path, shownPath});
  std::uint32_t number = 0;
  for (auto pos = artist.GetFirstDiscPosition(); pos;) discs.push_back({artist.GetNext(pos), at, ++number});
}

// 64-bit FNV-1a over bytes.
std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ull) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

// Groups discs whose keys are equal, keeping groups and the discs in them in the order they
// were first seen; only keys held twice or more make a group. The discs are sorted by the
// hash of their key (`hashOf`, none for a disc without a key) and the runs of one hash are
// split by comparing the keys themselves (`same`), so no table of keys is ever built.
template <class HashOf, class Same>
std::vector<std::vector<std::uint32_t>> GroupBy(const std::vector<DiscRef>& discs, HashOf hashOf, Same same) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
  keyed.reserve(discs.size());
  for (std::size_t i = 0; i < discs.size(); ++i)
    if (const std::optional<std::uint64_t> hash = hashOf(*discs[i].pDisc))
      keyed.emplace_back(*hash, static_cast<std::uint32_t>(i));
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::vector<std::uint32_t>> groups;
  std::vector<std::vector<std::uint32_t>> run;
  for (std::size_t first = 0; first < keyed.size();) {
    std::size_t last = first + 1;
    while (last < keyed.size() && keyed[last].first == keyed[first].first) ++last;
    if (last - first >= 2) {
      // Nearly always one key; a different key with the same hash starts its own class.
      run.clear();
      for (std::size_t k = first; k < last; ++k) {
        const std::uint32_t index = keyed[k].second;
        auto it = std::find_if(run.begin(), run.end(), [&](const std::vector<std::uint32_t>& c) {
          return same(*discs[c.front()].pDisc, *discs[index].pDisc);
        });
        if (it == run.end()) it = run.insert(run.end(), std::vector<std::uint32_t>());
        it->push_back(index);
      }
      for (auto& c : run)
        if (c.size() >= 2) groups.push_back(std::move(c));
    }
    first = last;
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  return groups;
}

// The title-and-artist key of a disc: both folded and trimmed, a NUL between them (no folded
// text holds one). Empty when the title is empty.
void AppendTrimmed(std::string_view cp932, FoldedText& out);

// A text of a disc kept exactly is folded as the search folds exact texts (FoldExact), so a
// title with a character the file cannot hold ("A–B", stored "A?B") is not the title "A?B";
// any other text as stored. Such a character is written as kNoCode (which no stored text
// folds to) and the two halves of its value. Without the spaces and tabs at either end.
void AppendTrimmedField(const CRUNODisc& disc, CRUNODisc::Field field, FoldedText& out) {
  const std::string_view stored = disc.TextView(field);
  const std::string_view exact =
      disc.ExactView().empty() ? std::string_view() : RUNOExact::Find(disc.ExactView(), field);
  if (exact.empty() || !RUNOExact::Applies(stored, exact)) {
    AppendTrimmed(stored, out);
    return;
  }
  const std::size_t at = out.size();
  for (const char32_t c : FoldExact(exact)) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(kNoCode);
      out.push_back(static_cast<char16_t>(c >> 16));
      out.push_back(static_cast<char16_t>(c & 0xFFFF));
    }
  }
  while (out.size() > at && (out.back() == u' ' || out.back() == u'\t')) out.pop_back();
  std::size_t lead = at;
  while (lead < out.size() && (out[lead] == u' ' || out[lead] == u'\t')) ++lead;
  out.erase(at, lead - at);
}

void TitleKey(const CRUNODisc& disc, FoldedText& key) {
  key.clear();
  AppendTrimmedField(disc, CRUNODisc::kTitle, key);
  if (key.empty()) return;
  key.push_back(0);
  AppendTrimmedField(disc, CRUNODisc::kArtist, key);
}

// Writes the folded codes of `cp932` to `out` (room for one code a byte) and returns how
// many there are.
std::size_t FoldTo(std::string_view cp932, char16_t* out) {
  static const FoldTables& tables = FoldTables::Get();
  const auto* bytes = reinterpret_cast<const unsigned char*>(cp932.data());
  const std::size_t n = cp932.size();
  char16_t* o = out;
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = bytes[i++];
    if (b < 0x80) {
      *o++ = static_cast<char16_t>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
      continue;
    }
    char16_t code = b;
    if (IsLeadByte(b) && i < n) code = static_cast<char16_t>(b << 8 | bytes[i++]);
    char16_t folded = tables.Fold(code);
    // A half-width voiced mark after a kana that takes it makes one character with it.
    if (i < n && (bytes[i] == kVoicedMark || bytes[i] == kSemiVoicedMark)) {
      if (const char16_t voiced = tables.Voiced(folded, bytes[i] == kSemiVoicedMark)) {
        folded = voiced;
        ++i;
      }
    }
    *o++ = folded;
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace

void FoldInto(std::string_view cp932, FoldedText& out) {
  const std::size_t at = out.size();
  out.resize(at + cp932.size());
  out.resize(at + FoldTo(cp932, out.data() + at));
}

FoldedText Fold(std::string_view cp932) {
  FoldedText out;
  out.reserve(cp932.size());
  FoldInto(cp932, out);
  return out;
}

FoldedText FoldUtf8(std::string_view utf8) {
  // Converted character by character as a text is stored (ö as o), so "Björk" finds the
  // "Bjork" the file holds for it; one without even a best fit (or a byte that is not UTF-8)
  // keeps its place as the code that never matches.
  FoldedText out;
  std::string cp932;
  while (!utf8.empty()) {
    std::uint32_t cp = 0;
    const std::size_t len = RUNOCodec::DecodeUtf8(utf8, cp);
    const std::uint16_t code = len ? RUNOCodec::StoreCp932(cp) : 0;
    utf8.remove_prefix(len ? len : 1);
    if (len == 0 || (code == 0 && cp != 0)) {
      FoldInto(cp932, out);
      cp932.clear();
      out.push_back(kNoCode);
      continue;
    }
    if (code >= 0x100) cp932.push_back(static_cast<char>(code >> 8));
    cp932.push_back(static_cast<char>(code & 0xFF));
  }
  FoldInto(cp932, out);
  return out;
}

std::u32string FoldExact(std::string_view utf8) {
  std::u32string out;
  std::string cp932;
  FoldedText folded;
  const auto flush = [&] {
    folded.clear();
    FoldInto(cp932, folded);
    out.append(folded.begin(), folded.end());
    cp932.clear();
  };
  while (!utf8.empty()) {
    std::uint32_t cp = 0;
    const std::size_t len = RUNOCodec::DecodeUtf8(utf8, cp);
    const std::uint16_t code = len ? RUNOCodec::StoreCp932(cp) : 0;
    utf8.remove_prefix(len ? len : 1);
    if (len == 0 || (code == 0 && cp != 0)) {
      flush();
      out.push_back(len == 0 ? kNoCharacter : 0x10000 + cp);
      continue;
    }
    if (code >= 0x100) cp932.push_back(static_cast<char>(code >> 8));
    cp932.push_back(static_cast<char>(code & 0xFF));
  }
  flush();
  return out;
}

std::string ShownText(const Hit& hit) {
  return hit.exact.empty() ? RUNOCodec::Cp932ToUtf8(hit.text) : std::string(hit.exact);
}

std::string ShownPath(const Hit& hit) {
  return hit.shownPath.empty() ? RUNOCodec::Cp932ToUtf8(hit.path) : hit.shownPath;
}

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Appends the folded form of CP932 text without the spaces and tabs at either end; the
// buffer's room is kept, so a loop over many texts allocates almost never.
void AppendTrimmed(std::string_view cp932, FoldedText& out) {
  const std::size_t at = out.size();
  FoldInto(cp932, out);
  while (out.size() > at && IsBlank(out.back())) out.pop_back();
  std::size_t lead = at;
  while (lead < out.size() && IsBlank(out[lead])) ++lead;
  out.erase(at, lead - at);
}

}  // namespace

FoldedText FoldTrimmed(std::string_view cp932) {
  FoldedText out;
  AppendTrimmed(cp932, out);
  return out;
}

std::vector<Choice> Choices() {
  std::vector<Choice> choices{{Field::all, "all", "すべて"}};
  for (const RUNODiscFields::Field* field : RUNODiscFields::SearchChoices())
    choices.push_back({field->search.field, field->search.name, field->search.label});
  return choices;
}

std::optional<Field> FieldFromName(std::string_view name) {
  for (const Choice& choice : Choices())
    if (choice.name == name) return choice.field;
  return std::nullopt;
}

CSnapshot::CSnapshot(const CRUNOArtist& root, Texts texts, const CRUNOSidecar* facts)
    : CSnapshot(root, texts, Options{.facts = facts}) {}

CSnapshot::CSnapshot(const CRUNOArtist& root, Texts texts, const Options& options)
    : m_bCopied(texts == Texts::copied), m_bReadings(options.readings), m_pOrder(options.order) {
  if (options.facts)
    for (const auto& [key, entry] : options.facts->Entries()) {
      std::array<std::string, kDiscFacts> kept;
      bool any = false;
      for (std::size_t i = 0; i < kDiscFacts; ++i)
        if (const std::string* fact = kFactSearched[i]->Fact(entry); fact && !fact->empty()) {
          kept[i] = RUNOCodec::Utf8ToCp932(*fact);
          any = true;
        }
      if (any) m_facts.emplace(key, std::move(kept));
    }
  Collect(root, std::string(), std::string());
  m_pOrder = nullptr;
  // A borrowed snapshot's texts are filled artist by artist as a search comes to it; its
  // readings are read here all the same, so their forms are folded once.
  if (!m_bCopied && !m_bReadings) return;
  // The artists are handed out one at a time to a few threads, each filling its own.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t at; (at = next.fetch_add(1, std::memory_order_relaxed)) < m_artists.size();) {
      if (m_bCopied) Fill(m_artists[at]);
      if (m_bReadings) CollectReadings(m_artists[at]);
    }
  };
  CRUNOThreads helpers;
  for (unsigned i = 1; i < SearchThreads(m_nDiscs); ++i)
    if (!helpers.Start(work)) break;
  work();
  helpers.Join();
  if (m_bReadings && !options.foldLater) FoldReadings(options.previous);
}

void CSnapshot::FoldReadings(const CSnapshot* previous, const std::atomic<bool>* cancel) {
  if (!NeedsFolding()) return;
  // An earlier snapshot's forms are taken over only when it has them all.
  std::unordered_map<const CRUNOArtist*, const Artist*> before;
  if (previous && previous->m_bFolded)
    for (const Artist& artist : previous->m_artists) before.emplace(artist.pArtist, &artist);
  const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
  // As the texts are filled, on a few threads; each folds romaji with a transliterator of
  // its own. Folding costs more than copying texts: a smaller catalogue gets helpers too.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    CRUNORomaji romaji;
    for (std::size_t at; !cancelled() && (at = next.fetch_add(1, std::memory_order_relaxed)) < m_artists.size();) {
      const auto it = before.find(m_artists[at].pArtist);
      FoldForms(m_artists[at], romaji, it == before.end() ? nullptr : it->second);
    }
  };
  CRUNOThreads helpers;
  for (unsigned i = 1; i < SearchThreads(m_nDiscs * 8); ++i)
    if (!helpers.Start(work)) break;
  work();
  helpers.Join();
  m_bFolded = !cancelled();
}

std::size_t CSnapshot::GetTextBytes() const {
  std::size_t bytes = 0;
  for (const Artist& artist : m_artists) bytes += artist.texts.size();
  return bytes;
}

void CSnapshot::Collect(const CRUNOArtist& artist, std::string path, std::string shownPath) {
  const std::size_t at = m_artists.size();
  m_artists.emplace_back();
  m_artists[at].pArtist = &artist;
  m_artists[at].path = std::move(path);
  m_artists[at].shownPath = std::move(shownPath);
  m_nDiscs += artist.GetDiscCount();
  const auto collect = [&](const CRUNOArtist* sub) {
    m_artists[at].children.push_back(m_artists.size());
    Collect(*sub, ChildPath(m_artists[at].path, *sub),
            ChildShownPath(m_artists[at].path, m_artists[at].shownPath, *sub));
  };
  if (m_pOrder) {
    for (const CRUNOArtist* sub : m_pOrder->Children(artist)) collect(sub);
  } else {
    for (const CRUNOArtist* sub : artist.SubArtists()) collect(sub);
  }
}

void CSnapshot::CollectReadings(Artist& artist) const {
  const CRUNOArtist& record = *artist.pArtist;
  artist.readings.reserve(1 + 2 * record.GetDiscCount());
  artist.readings.push_back(CRUNOShownOrder::ArtistReading(record));
  for (const CRUNODisc* disc : record.Discs()) {
    artist.readings.push_back(CRUNOShownOrder::DiscReading(*disc, CRUNODisc::kTitle));
    artist.readings.push_back(CRUNOShownOrder::DiscReading(*disc, CRUNODisc::kArtist));
  }
}

void CSnapshot::FoldForms(Artist& artist, CRUNORomaji& romaji, const Artist* before) const {
  // Forms already folded: those of the same artist in the earlier snapshot, and those made
  // here (an artist's discs often share their disc artist).
  artist.forms.clear();
  std::unordered_map<std::string_view, std::size_t> made;
  std::unordered_map<std::string_view, std::size_t> earlier;
  if (before)
    for (std::size_t i = 0; i < before->readings.size(); ++i) earlier.emplace(before->readings[i], i);
  artist.forms.reserve(artist.readings.size());
  for (std::size_t i = 0; i < artist.readings.size(); ++i) {
    const std::string& reading = artist.readings[i];
    if (const auto it = made.find(reading); it != made.end()) {
      artist.forms.push_back(artist.forms[it->second]);
      continue;
    }
    if (const auto it = earlier.find(reading); it != earlier.end())
      artist.forms.push_back(before->forms[it->second]);
    else
      artist.forms.push_back(RUNONameMatch::Forms(romaji, std::string_view(), reading));
    made.emplace(reading, i);
  }
}

void CSnapshot::FillBorrowed(std::size_t at, Artist& into) const {
  const Artist& artist = m_artists[at];
  into.pArtist = artist.pArtist;
  into.path = artist.path;
  into.shownPath = artist.shownPath;
  Fill(into);
}

void CSnapshot::Fill(Artist& artist) const {
  const CRUNOArtist& record = *artist.pArtist;
  artist.exactName = {};
  artist.discs.clear();
  artist.tracks.clear();
  artist.exacts.clear();
  artist.texts.clear();
  std::size_t tracks = 0, bytes = record.NameView().size() + record.ExactNameView().size();
  // The records lie apart in the heap; asking for an artist's discs and then their tracks
  // ahead of the walks below lets the loads wait on memory side by side, not one after another.
  for (const CRUNODisc* disc : record.Discs()) __builtin_prefetch(disc);
  for (const CRUNODisc* disc : record.Discs()) {
    tracks += disc->GetTrackCount();
    for (const RUNODiscFields::Field* field : kDiscSearched) __builtin_prefetch(field->Text(*disc).data());
    if (disc->GetTrackCount() != 0) {
      const char* block = reinterpret_cast<const char*>(disc->GetTrackAt(0));
      for (std::size_t b = 0; b < disc->GetTrackCount() * sizeof(CRUNOTrack); b += 64) __builtin_prefetch(block + b);
    }
    if (!m_bCopied) continue;
    bytes += disc->ExactView().size();
    for (const RUNODiscFields::Field* field : kDiscSearched) bytes += field->Text(*disc).size();
    for (std::size_t k = 0; k < disc->GetTrackCount(); ++k) {
      const CRUNOTrack& track = *disc->GetTrackAt(k);
      bytes += track.ExactView().size();
      for (const RUNODiscFields::Field* field : kTrackSearched) bytes += field->Text(track).size();
    }
  }
  if (m_bCopied) artist.texts.reserve(bytes);
  const auto keep = [&](std::string_view text) {
    if (!m_bCopied) return text;
    const std::size_t at = artist.texts.size();
    artist.texts.insert(artist.texts.end(), text.begin(), text.end());
    return std::string_view(artist.texts.data() + at, text.size());
  };
  artist.name = keep(record.NameView());
  if (!record.ExactNameView().empty() && RUNOExact::Applies(record.NameView(), record.ExactNameView()))
    artist.exactName = keep(record.ExactNameView());
  artist.discs.reserve(record.GetDiscCount());
  artist.tracks.reserve(tracks);
  // The exact texts of a record that apply to its stored ones, by the index of the text.
  const auto exacts = [&](const auto& item, const auto& searched, std::uint32_t track) {
    if (item.ExactView().empty()) return;
    for (std::size_t i = 0; i < searched.size(); ++i) {
      const RUNODiscFields::Field& field = *searched[i];
      const std::string_view exact = RUNOExact::Find(item.ExactView(), field.index);
      if (!exact.empty() && RUNOExact::Applies(field.Text(item), exact))
        artist.exacts.push_back({track, static_cast<std::uint32_t>(i), keep(exact)});
    }
  };
  for (const CRUNODisc* disc : record.Discs()) {
    Disc& entry = artist.discs.emplace_back();
    entry.pDisc = disc;
    for (std::size_t i = 0; i < kDiscTexts; ++i) entry.texts[i] = keep(kDiscSearched[i]->Text(*disc));
    if (!m_facts.empty())
      if (const auto known = m_facts.find({disc->GetMediaId(), disc->GetToc()}); known != m_facts.end())
        for (std::size_t i = 0; i < kDiscFacts; ++i) entry.facts[i] = known->second[i];
    entry.firstTrack = artist.tracks.size();
    entry.trackCount = disc->GetTrackCount();
    entry.firstExact = static_cast<std::uint32_t>(artist.exacts.size());
    exacts(*disc, kDiscSearched, kDiscItself);
    for (std::size_t k = 0; k < entry.trackCount; ++k) {
      const CRUNOTrack* track = disc->GetTrackAt(k);
      Track& kept = artist.tracks.emplace_back();
      kept.pTrack = track;
      for (std::size_t i = 0; i < kTrackTexts; ++i) kept.texts[i] = keep(kTrackSearched[i]->Text(*track));
      exacts(*track, kTrackSearched, static_cast<std::uint32_t>(k));
    }
    entry.exactCount = static_cast<std::uint32_t>(artist.exacts.size()) - entry.firstExact;
  }
}

std::vector<Hit> Find(const CSnapshot& snapshot, std::string_view needle, Field field,
                      const std::atomic<bool>* cancel) {
  FoldedText folded = FoldUtf8(needle);
  if (folded.empty()) return {};
  const CMatcher matcher(std::move(folded));
  const CExactMatcher exactMatcher(FoldExact(needle));
  std::optional<CRUNORomaji> romaji;
  std::optional<CRUNONameMatcher> names;
  if (snapshot.HasReadings()) {
    romaji.emplace();
    names.emplace(*romaji, needle);
  }
  const std::size_t artists = snapshot.GetArtistCount();
  std::vector<ArtistHits> parts(artists);

  // The artists are handed out one at a time to a few threads; each part is written by the
  // one thread that took it, and read only after every thread has ended.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    CFinder finder(matcher, exactMatcher, names ? &*names : nullptr, field, cancel);
    // A borrowed snapshot's artist is filled here, just before it is looked through, into a
    // block each thread reuses: the records' texts are read once, while they are in the
    // cache, and no table of the whole catalogue's texts is built.
    CSnapshot::Artist filled{};
    for (std::size_t at; (at = next.fetch_add(1, std::memory_order_relaxed)) < artists;) {
      const CSnapshot::Artist* artist = &snapshot.Artists()[at];
      if (snapshot.IsBorrowed()) {
        snapshot.FillBorrowed(at, filled);
        artist = &filled;
      }
      // The readings' forms are the snapshot's own, whichever block holds the texts.
      finder.Search(at, *artist, snapshot.Artists()[at], parts[at]);
    }
  };
  const unsigned threads = SearchThreads(snapshot.GetDiscCount());
  CRUNOThreads helpers;
  for (unsigned i = 1; i < threads; ++i)
    if (!helpers.Start(work)) break;
  work();
  helpers.Join();

  std::vector<Hit> hits;
  if (artists == 0 || (cancel && cancel->load())) return hits;
  // Room for every hit at once: a search for a common word gathers tens of thousands.
  std::size_t total = 0;
  for (const ArtistHits& part : parts) total += part.nameHits.size() + part.discHits.size();
  hits.reserve(total);
  Assemble(snapshot, parts, 0, hits);
  return hits;
}

std::vector<Hit> Find(const CRUNOArtist& root, std::string_view needle, Field field, const std::atomic<bool>* cancel) {
  return Find(root, needle, field, CSnapshot::Options(), cancel);
}

std::vector<Hit> Find(const CRUNOArtist& root, std::string_view needle, Field field, const CSnapshot::Options& options,
                      const std::atomic<bool>* cancel) {
  if (needle.empty()) return {};
  // The records stay as they are while this runs: their texts are borrowed, not copied.
  const CSnapshot snapshot(root, CSnapshot::Texts::borrowed, options);
  return Find(snapshot, needle, field, cancel);
}

Duplicates FindDuplicates(const CRUNOArtist& root, const CRUNOShownOrder* order) {
  std::vector<DiscRef> discs;
  std::vector<ArtistRef> artists;
  CollectDiscs(root, std::string(), std::string(), order, discs, artists);
  const auto toc = [](const CRUNODisc& disc) { return disc.TextView(CRUNODisc::kToc); };
  const auto tocGroups = GroupBy(
      discs,
      [&](const CRUNODisc& disc) -> std::optional<std::uint64_t> {
        const std::string_view text = toc(disc);
        if (text.empty()) return std::nullopt;
        return HashBytes(text.data(), text.size());
      },
      [&](const CRUNODisc& a, const CRUNODisc& b) { return toc(a) == toc(b); });
  FoldedText key, other;
  auto titleGroups = GroupBy(
      discs,
      [&](const CRUNODisc& disc) -> std::optional<std::uint64_t> {
        TitleKey(disc, key);
        if (key.empty()) return std::nullopt;
        return HashBytes(key.data(), key.size() * sizeof(char16_t));
      },
      [&](const CRUNODisc& a, const CRUNODisc& b) {
        TitleKey(a, key);
        TitleKey(b, other);
        return key == other;
      });
  // Discs that all share one table of contents are already the first kind of group.
  std::erase_if(titleGroups, [&](const std::vector<std::uint32_t>& g) {
    return std::all_of(g.begin(), g.end(),
                       [&](std::uint32_t i) { return toc(*discs[i].pDisc) == toc(*discs[g.front()].pDisc); });
  });
  const auto make = [&](const std::vector<std::vector<std::uint32_t>>& groups) {
    std::vector<DuplicateGroup> out;
    out.reserve(groups.size());
    for (const auto& g : groups) {
      DuplicateGroup& group = out.emplace_back();
      for (std::uint32_t i : g) {
        const DiscRef& d = discs[i];
        const ArtistRef& artist = artists[d.artist];
        group.push_back({artist.pArtist, d.pDisc, d.number, artist.path, artist.shownPath});
      }
    }
    return out;
  };
  Duplicates result;
  result.sameToc = make(tocGroups);
  result.sameTitle = make(titleGroups);
  return result;
}

}  // namespace RUNOSearch
