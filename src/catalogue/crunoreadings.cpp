#include "catalogue/crunoreadings.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadingcache.h"

// A reading is one entry of a packed set of texts (see crunoexact.h): a tag byte, the text
// and a NUL. The tag says which name and how the reading came: kDerivedTag + the disc's field
// (0 for an artist's name) for a derived reading, whose text starts with the eight hex digits
// of the hash of the name it was derived from; kSetTag + the field for a set one. Exact texts
// use the tags 1 to 9, so the two kinds never meet.
namespace {

constexpr unsigned char kDerivedTag = 0x50;
constexpr unsigned char kSetTag = 0x70;
constexpr int kArtistField = 0;
constexpr std::size_t kHashDigits = 8;

std::atomic<std::uint64_t> g_nGeneration{0};

void Changed() { g_nGeneration.fetch_add(1, std::memory_order_relaxed); }

bool IsReadingField(CRUNODisc::Field field) { return field == CRUNODisc::kTitle || field == CRUNODisc::kArtist; }

// Calls `f(tag, text)` for each entry of a packed set.
template <typename F>
void Walk(std::string_view packed, F f) {
  while (packed.size() >= 2) {
    const auto tag = static_cast<unsigned char>(packed[0]);
    const std::size_t end = packed.find('\0', 1);
    f(tag, packed.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    if (end == std::string_view::npos) return;
    packed.remove_prefix(end + 1);
  }
}

bool FindIn(std::string_view packed, int field, RUNOReadings::Kept& kept) {
  bool found = false;
  Walk(packed, [&](unsigned char tag, std::string_view text) {
    if (found) return;
    if (tag == kSetTag + field) {
      kept.reading = std::string(text);
      kept.set = true;
      kept.of = 0;
      found = true;
    } else if (tag == kDerivedTag + field && text.size() >= kHashDigits) {
      std::uint32_t hash = 0;
      for (std::size_t i = 0; i < kHashDigits; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return;
        hash = hash << 4 | static_cast<std::uint32_t>(digit);
      }
      kept.reading = std::string(text.substr(kHashDigits));
      kept.set = false;
      kept.of = hash;
      found = true;
    }
  });
  return found;
}

// Whether the packed set holds a set reading of the field (nothing copied).
bool HasSet(std::string_view packed, int field) {
  bool set = false;
  Walk(packed, [&](unsigned char tag, std::string_view) { set = set || tag == kSetTag + field; });
  return set;
}

// `packed` with the field's reading replaced by `kept` (removed when its reading is empty).
std::string WithKept(std::string_view packed, int field, const RUNOReadings::Kept* kept) {
  std::string out;
  out.reserve(packed.size() + (kept ? kept->reading.size() + kHashDigits + 2 : 0));
  Walk(packed, [&](unsigned char tag, std::string_view text) {
    if (tag == kSetTag + field || tag == kDerivedTag + field) return;
    out.push_back(static_cast<char>(tag));
    out.append(text);
    out.push_back('\0');
  });
  // A set reading that is empty is none; a derived one may be empty (a name of no letters).
  if (kept && (!kept->set || !kept->reading.empty())) {
    if (kept->set) {
      out.push_back(static_cast<char>(kSetTag + field));
    } else {
      out.push_back(static_cast<char>(kDerivedTag + field));
      for (std::size_t i = kHashDigits; i-- > 0;) out.push_back("0123456789abcdef"[(kept->of >> (4 * i)) & 0xf]);
    }
    for (const char c : kept->reading)
      if (c != '\0') out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// FNV-1a over the stored bytes, then over the exact text's entry when there is one.
std::uint32_t Fnv(std::string_view stored, std::string_view exact) {
  std::uint32_t hash = 2166136261u;
  const auto add = [&](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 16777619u;
    }
  };
  add(stored);
  if (!exact.empty()) {
    add(std::string_view("\xff", 1));
    add(exact);
  }
  return hash;
}

// A reading as it is kept: normalized, hiragana as katakana, no NUL.
std::string Clean(std::string_view reading) {
  std::string text = RUNOReading::ToKatakana(RUNOReading::Normalized(reading));
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

std::string Current(const RUNOReadings::Kept& kept, bool found, std::uint32_t hash) {
  if (!found) return {};
  if (kept.set || kept.of == hash) return kept.reading;
  return {};
}

}  // namespace

namespace RUNOReadings {

bool IsReadingTag(unsigned char tag) {
  return (tag >= kDerivedTag && tag < kDerivedTag + 0x10) || (tag >= kSetTag && tag < kSetTag + 0x10);
}

std::uint32_t HashOf(const CRUNOArtist& artist) { return Fnv(artist.NameView(), artist.ExactNameView()); }

std::uint32_t HashOf(const CRUNODisc& disc, CRUNODisc::Field field) {
  const std::string_view exact =
      disc.ExactView().empty() ? std::string_view() : RUNOExact::Find(disc.ExactView(), field);
  return Fnv(disc.TextView(field), exact);
}

bool Find(const CRUNOArtist& artist, Kept& kept) { return FindIn(artist.ReadingsView(), kArtistField, kept); }

bool Find(const CRUNODisc& disc, CRUNODisc::Field field, Kept& kept) {
  if (!IsReadingField(field)) return false;
  return FindIn(disc.ExactView(), field, kept);
}

void Keep(CRUNOArtist& artist, const Kept& kept) {
  artist.SetReadings(WithKept(artist.ReadingsView(), kArtistField, &kept));
  Changed();
}

void Keep(CRUNODisc& disc, CRUNODisc::Field field, const Kept& kept) {
  if (!IsReadingField(field)) return;
  const std::string packed = WithKept(disc.ExactView(), field, &kept);
  if (packed != disc.ExactView()) disc.SetExact(packed);
  Changed();
}

std::string Artist(const CRUNOArtist& artist) {
  Kept kept;
  const bool found = Find(artist, kept);
  return Current(kept, found, found && !kept.set ? HashOf(artist) : 0);
}

std::string Of(const CRUNODisc& disc, CRUNODisc::Field field) {
  Kept kept;
  const bool found = Find(disc, field, kept);
  return Current(kept, found, found && !kept.set ? HashOf(disc, field) : 0);
}

std::string Title(const CRUNODisc& disc) { return Of(disc, CRUNODisc::kTitle); }
std::string DiscArtist(const CRUNODisc& disc) { return Of(disc, CRUNODisc::kArtist); }

bool IsSet(const CRUNOArtist& artist) { return HasSet(artist.ReadingsView(), kArtistField); }

bool IsSet(const CRUNODisc& disc, CRUNODisc::Field field) {
  return IsReadingField(field) && HasSet(disc.ExactView(), field);
}

bool IsTitleSet(const CRUNODisc& disc) { return IsSet(disc, CRUNODisc::kTitle); }
bool IsDiscArtistSet(const CRUNODisc& disc) { return IsSet(disc, CRUNODisc::kArtist); }

void SetArtist(CRUNOArtist& artist, std::string_view reading) {
  const Kept kept{Clean(reading), true, 0};
  artist.SetReadings(WithKept(artist.ReadingsView(), kArtistField, &kept));
  Changed();
}

void Set(CRUNODisc& disc, CRUNODisc::Field field, std::string_view reading) {
  if (!IsReadingField(field)) return;
  const Kept kept{Clean(reading), true, 0};
  const std::string packed = WithKept(disc.ExactView(), field, &kept);
  if (packed != disc.ExactView()) disc.SetExact(packed);
  Changed();
}

void SetTitle(CRUNODisc& disc, std::string_view reading) { Set(disc, CRUNODisc::kTitle, reading); }
void SetDiscArtist(CRUNODisc& disc, std::string_view reading) { Set(disc, CRUNODisc::kArtist, reading); }

bool SetDerived(CRUNOArtist& artist, std::string_view reading) {
  if (IsSet(artist)) return false;
  Keep(artist, Kept{std::string(reading), false, HashOf(artist)});
  return true;
}

bool SetDerived(CRUNODisc& disc, CRUNODisc::Field field, std::string_view reading) {
  if (!IsReadingField(field) || IsSet(disc, field)) return false;
  Keep(disc, field, Kept{std::string(reading), false, HashOf(disc, field)});
  return true;
}

std::string NameText(const CRUNOArtist& artist) { return RUNOExact::Name(artist); }
std::string NameText(const CRUNODisc& disc, CRUNODisc::Field field) { return RUNOExact::Text(disc, field); }

namespace {

// Whether the name lacks a reading: none kept, or a derived one of another text. An empty
// name needs none.
bool Lacks(const CRUNOArtist& artist) {
  if (artist.NameView().empty()) return false;
  Kept kept;
  if (!Find(artist, kept)) return true;
  return !kept.set && kept.of != HashOf(artist);
}

bool Lacks(const CRUNODisc& disc, CRUNODisc::Field field) {
  if (disc.TextView(field).empty()) return false;
  Kept kept;
  if (!Find(disc, field, kept)) return true;
  return !kept.set && kept.of != HashOf(disc, field);
}

}  // namespace

std::size_t DeriveMissing(CRUNOArtist& artist, CRUNOReadingDeriver& deriver) {
  if (!Lacks(artist)) return 0;
  return SetDerived(artist, deriver.Derive(NameText(artist))) ? 1 : 0;
}

std::size_t DeriveMissing(CRUNODisc& disc, CRUNOReadingDeriver& deriver) {
  std::size_t count = 0;
  for (const CRUNODisc::Field field : {CRUNODisc::kTitle, CRUNODisc::kArtist})
    if (Lacks(disc, field) && SetDerived(disc, field, deriver.Derive(NameText(disc, field)))) ++count;
  return count;
}

std::size_t DeriveAllMissing(CRUNOArtist& root, CRUNOReadingDeriver& deriver) {
  CRUNOReadingJob job(root);
  job.Derive(deriver);
  return job.Apply(root);
}

std::uint64_t Generation() { return g_nGeneration.load(std::memory_order_relaxed); }

}  // namespace RUNOReadings

namespace {

// A walk over an artist and everything below it that keeps its place between calls: each
// frame is an artist, whether its own name was visited, and the next disc and sub-artist.
template <typename A>
struct CWalk {
  using DiscIt = decltype(std::declval<A&>().Discs().begin());
  using ArtistIt = decltype(std::declval<A&>().SubArtists().begin());
  struct Frame {
    A* artist;
    bool self;
    DiscIt disc;
    ArtistIt child;
  };
  std::vector<Frame> stack;

  void Begin(A& root) {
    stack.clear();
    // The root has no name of its own.
    stack.push_back({&root, true, root.Discs().begin(), root.SubArtists().begin()});
  }
  bool Done() const { return stack.empty(); }
  // Visits at most `budget` records: onArtist(artist), onDisc(disc); true once done.
  template <typename FA, typename FD>
  bool Step(std::size_t budget, FA onArtist, FD onDisc) {
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (!f.self) {
        if (budget == 0) return false;
        --budget;
        f.self = true;
        onArtist(*f.artist);
      } else if (f.disc != f.artist->Discs().end()) {
        if (budget == 0) return false;
        --budget;
        auto* disc = *f.disc;
        ++f.disc;
        onDisc(*disc);
      } else if (f.child != f.artist->SubArtists().end()) {
        A* child = *f.child;
        ++f.child;
        stack.push_back({child, false, child->Discs().begin(), child->SubArtists().begin()});
      } else {
        stack.pop_back();
      }
    }
    return true;
  }
};

}  // namespace

// One name lacking a reading: its record, which name, the hash of its text when collected,
// and its text's place among the distinct texts.
struct CRUNOReadingJob::Data {
  struct Want {
    const void* record;
    int field;  // -1 for an artist's name
    std::uint32_t hash;
    std::uint32_t text;
  };
  std::vector<Want> wants;
  std::vector<std::string> texts;     // distinct names, UTF-8
  std::vector<std::string> readings;  // by text; derived ones
  std::vector<char> derived;          // by text: 1 when Derive reached it, 2 when Take gave it
  std::size_t nDerived = 0;
  std::size_t nTaken = 0;
  // A collect under way: its walk and the distinct texts met so far.
  CWalk<const CRUNOArtist> collect;
  std::unordered_map<std::string, std::uint32_t> byText;
  // An apply under way: its walk and the wants by record (first and end among `wants`).
  CWalk<CRUNOArtist> apply;
  std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>> byRecord;
  std::string buffer;  // reused for each disc's new packed texts

  void Add(const void* record, int field, std::uint32_t hash, std::string text) {
    auto [it, fresh] = byText.try_emplace(std::move(text), static_cast<std::uint32_t>(texts.size()));
    if (fresh) texts.push_back(it->first);
    wants.push_back({record, field, hash, it->second});
  }
  void CollectArtist(const CRUNOArtist& artist) {
    if (RUNOReadings::Lacks(artist)) Add(&artist, -1, RUNOReadings::HashOf(artist), RUNOReadings::NameText(artist));
  }
  void CollectDisc(const CRUNODisc& disc) {
    for (const CRUNODisc::Field field : {CRUNODisc::kTitle, CRUNODisc::kArtist})
      if (RUNOReadings::Lacks(disc, field))
        Add(&disc, field, RUNOReadings::HashOf(disc, field), RUNOReadings::NameText(disc, field));
  }
  void Index(std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>>& map) const;
  std::size_t GiveArtist(CRUNOArtist& artist,
                         const std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>>& map) const;
  std::size_t GiveDisc(CRUNODisc& disc,
                       const std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>>& map,
                       std::string& out) const;
};

void CRUNOReadingJob::Data::Index(std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>>& map) const {
  map.clear();
  map.reserve(wants.size());
  for (std::uint32_t i = 0; i < wants.size();) {
    std::uint32_t j = i;
    while (j < wants.size() && wants[j].record == wants[i].record) ++j;
    map.emplace(wants[i].record, std::pair(i, j));
    i = j;
  }
}

std::size_t CRUNOReadingJob::Data::GiveArtist(
    CRUNOArtist& artist, const std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>>& map) const {
  const auto it = map.find(&artist);
  if (it == map.end()) return 0;
  std::size_t given = 0;
  for (std::uint32_t i = it->second.first; i < it->second.second; ++i) {
    const Data::Want& w = wants[i];
    if (!derived[w.text] || w.field >= 0 || RUNOReadings::HashOf(artist) != w.hash) continue;
    if (RUNOReadings::SetDerived(artist, readings[w.text])) ++given;
  }
  return given;
}

// A disc's readings go into its packed texts with one change of them: the new packed set is
// built once, into a buffer reused from disc to disc.
std::size_t CRUNOReadingJob::Data::GiveDisc(
    CRUNODisc& disc, const std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>>& map,
    std::string& out) const {
  const auto it = map.find(&disc);
  if (it == map.end()) return 0;
  const std::string_view packed = disc.ExactView();
  const Data::Want* give[2] = {nullptr, nullptr};
  std::size_t n = 0;
  std::size_t extra = 0;
  for (std::uint32_t i = it->second.first; i < it->second.second && n < 2; ++i) {
    const Data::Want& w = wants[i];
    if (!derived[w.text] || w.field < 0) continue;
    if (RUNOReadings::HashOf(disc, static_cast<CRUNODisc::Field>(w.field)) != w.hash) continue;
    if (HasSet(packed, w.field)) continue;
    if ((n == 1 && give[0]->field == w.field)) continue;
    give[n++] = &w;
    extra += readings[w.text].size() + kHashDigits + 2;
  }
  if (n == 0) return 0;
  out.clear();
  out.reserve(packed.size() + extra);
  Walk(packed, [&](unsigned char tag, std::string_view text) {
    for (std::size_t k = 0; k < n; ++k)
      if (tag == kSetTag + give[k]->field || tag == kDerivedTag + give[k]->field) return;
    out.push_back(static_cast<char>(tag));
    out.append(text);
    out.push_back('\0');
  });
  for (std::size_t k = 0; k < n; ++k) {
    const Data::Want& w = *give[k];
    out.push_back(static_cast<char>(kDerivedTag + w.field));
    for (std::size_t d = kHashDigits; d-- > 0;) out.push_back("0123456789abcdef"[(w.hash >> (4 * d)) & 0xf]);
    for (const char c : readings[w.text])
      if (c != '\0') out.push_back(c);
    out.push_back('\0');
  }
  if (out != packed) disc.SetExact(out);
  Changed();
  return n;
}

CRUNOReadingJob::CRUNOReadingJob() : m_pData(std::make_unique<Data>()) {}

CRUNOReadingJob::CRUNOReadingJob(const CRUNOArtist& root) : m_pData(std::make_unique<Data>()) {
  BeginCollect(root);
  CollectSome(static_cast<std::size_t>(-1));
}

// Names repeat (a disc's artist is most often its artist node's name, a series shares its
// titles): each distinct text is kept and derived once.
void CRUNOReadingJob::BeginCollect(const CRUNOArtist& root) {
  *m_pData = Data();
  m_pData->collect.Begin(root);
}

bool CRUNOReadingJob::CollectSome(std::size_t records) {
  Data& data = *m_pData;
  const bool done = data.collect.Step(
      records, [&](const CRUNOArtist& artist) { data.CollectArtist(artist); },
      [&](const CRUNODisc& disc) { data.CollectDisc(disc); });
  // The texts met are freed by Derive, off the GUI thread.
  return done;
}

CRUNOReadingJob::~CRUNOReadingJob() = default;
CRUNOReadingJob::CRUNOReadingJob(CRUNOReadingJob&&) noexcept = default;
CRUNOReadingJob& CRUNOReadingJob::operator=(CRUNOReadingJob&&) noexcept = default;

std::size_t CRUNOReadingJob::Count() const { return m_pData ? m_pData->wants.size() : 0; }

void CRUNOReadingJob::Derive(CRUNOReadingDeriver& deriver, const std::atomic<bool>* cancel) {
  Data& data = *m_pData;
  std::unordered_map<std::string, std::uint32_t>().swap(data.byText);
  if (data.derived.size() != data.texts.size()) {
    data.readings.assign(data.texts.size(), std::string());
    data.derived.assign(data.texts.size(), 0);
  }
  data.nDerived = 0;
  for (std::size_t i = 0; i < data.texts.size(); ++i) {
    if (cancel && (i & 63) == 0 && cancel->load(std::memory_order_relaxed)) return;
    if (data.derived[i] == 2) continue;
    data.readings[i] = deriver.Derive(data.texts[i]);
    data.derived[i] = 1;
    ++data.nDerived;
  }
  // The wants by record for a sliced apply, built here off the GUI thread.
  data.Index(data.byRecord);
}

std::size_t CRUNOReadingJob::Take(const CRUNOReadingCache& cache) {
  Data& data = *m_pData;
  data.readings.assign(data.texts.size(), std::string());
  data.derived.assign(data.texts.size(), 0);
  data.nTaken = 0;
  if (cache.Empty()) return 0;
  for (std::size_t i = 0; i < data.texts.size(); ++i)
    if (const std::string* reading = cache.Find(data.texts[i])) {
      data.readings[i] = *reading;
      data.derived[i] = 2;
      ++data.nTaken;
    }
  return data.nTaken;
}

std::size_t CRUNOReadingJob::Give(CRUNOReadingCache& cache, bool taken) const {
  const Data& data = *m_pData;
  std::size_t given = 0;
  for (std::size_t i = 0; i < data.derived.size(); ++i)
    if (data.derived[i] == 1 || (taken && data.derived[i] == 2)) {
      cache.Put(data.texts[i], data.readings[i]);
      given += data.derived[i] == 1 ? 1 : 0;
    }
  return given;
}

std::size_t CRUNOReadingJob::Derived() const { return m_pData ? m_pData->nDerived : 0; }
std::size_t CRUNOReadingJob::Taken() const { return m_pData ? m_pData->nTaken : 0; }

std::size_t CRUNOReadingJob::Apply(CRUNOArtist& root) const {
  const Data& data = *m_pData;
  if (data.wants.empty() || data.derived.empty()) return 0;
  // The wants by record; a record's place is checked by a walk over the catalogue as it is
  // now, so a record removed meanwhile is never touched.
  std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>> byRecord;
  data.Index(byRecord);
  std::size_t given = 0;
  std::string packed;
  CWalk<CRUNOArtist> walk;
  walk.Begin(root);
  walk.Step(
      static_cast<std::size_t>(-1), [&](CRUNOArtist& artist) { given += data.GiveArtist(artist, byRecord); },
      [&](CRUNODisc& disc) { given += data.GiveDisc(disc, byRecord, packed); });
  return given;
}

void CRUNOReadingJob::BeginApply(CRUNOArtist& root) {
  Data& data = *m_pData;
  data.apply.stack.clear();
  if (data.wants.empty() || data.derived.empty()) return;
  if (data.byRecord.empty()) data.Index(data.byRecord);
  data.apply.Begin(root);
}

bool CRUNOReadingJob::ApplySome(std::size_t records, std::size_t& given) {
  Data& data = *m_pData;
  const bool done = data.apply.Step(
      records, [&](CRUNOArtist& artist) { given += data.GiveArtist(artist, data.byRecord); },
      [&](CRUNODisc& disc) { given += data.GiveDisc(disc, data.byRecord, data.buffer); });
  return done;
}
