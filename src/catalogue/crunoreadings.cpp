#include "catalogue/crunoreadings.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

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
};

CRUNOReadingJob::CRUNOReadingJob() : m_pData(std::make_unique<Data>()) {}

CRUNOReadingJob::CRUNOReadingJob(const CRUNOArtist& root) : m_pData(std::make_unique<Data>()) {
  Data& data = *m_pData;
  // Names repeat (a disc's artist is most often its artist node's name, a series shares its
  // titles): each distinct text is kept and derived once.
  std::unordered_map<std::string, std::uint32_t> byText;
  const auto want = [&](const void* record, int field, std::uint32_t hash, std::string text) {
    auto [it, fresh] = byText.try_emplace(std::move(text), static_cast<std::uint32_t>(data.texts.size()));
    if (fresh) data.texts.push_back(it->first);
    data.wants.push_back({record, field, hash, it->second});
  };
  const auto walk = [&](auto& self, const CRUNOArtist& artist, bool isRoot) -> void {
    if (!isRoot && RUNOReadings::Lacks(artist))
      want(&artist, -1, RUNOReadings::HashOf(artist), RUNOReadings::NameText(artist));
    for (const CRUNODisc* disc : artist.Discs())
      for (const CRUNODisc::Field field : {CRUNODisc::kTitle, CRUNODisc::kArtist})
        if (RUNOReadings::Lacks(*disc, field))
          want(disc, field, RUNOReadings::HashOf(*disc, field), RUNOReadings::NameText(*disc, field));
    for (const CRUNOArtist* child : artist.SubArtists()) self(self, *child, false);
  };
  walk(walk, root, true);
}

CRUNOReadingJob::~CRUNOReadingJob() = default;
CRUNOReadingJob::CRUNOReadingJob(CRUNOReadingJob&&) noexcept = default;
CRUNOReadingJob& CRUNOReadingJob::operator=(CRUNOReadingJob&&) noexcept = default;

std::size_t CRUNOReadingJob::Count() const { return m_pData ? m_pData->wants.size() : 0; }

void CRUNOReadingJob::Derive(CRUNOReadingDeriver& deriver, const std::atomic<bool>* cancel) {
  Data& data = *m_pData;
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
  byRecord.reserve(data.wants.size());
  for (std::uint32_t i = 0; i < data.wants.size();) {
    std::uint32_t j = i;
    while (j < data.wants.size() && data.wants[j].record == data.wants[i].record) ++j;
    byRecord.emplace(data.wants[i].record, std::pair(i, j));
    i = j;
  }
  std::size_t given = 0;
  const auto give = [&](const void* record, auto&& apply) {
    const auto it = byRecord.find(record);
    if (it == byRecord.end()) return;
    for (std::uint32_t i = it->second.first; i < it->second.second; ++i) {
      const Data::Want& w = data.wants[i];
      if (!data.derived[w.text]) continue;
      if (apply(w, data.readings[w.text])) ++given;
    }
  };
  const auto walk = [&](auto& self, CRUNOArtist& artist) -> void {
    give(&artist, [&](const Data::Want& w, const std::string& reading) {
      if (w.field >= 0 || RUNOReadings::HashOf(artist) != w.hash) return false;
      return RUNOReadings::SetDerived(artist, reading);
    });
    // A disc's readings go into its packed texts with one change of them.
    for (CRUNODisc* disc : artist.Discs()) {
      const auto it = byRecord.find(disc);
      if (it == byRecord.end()) continue;
      std::string packed;
      std::size_t n = 0;
      for (std::uint32_t i = it->second.first; i < it->second.second; ++i) {
        const Data::Want& w = data.wants[i];
        if (!data.derived[w.text] || w.field < 0) continue;
        const auto field = static_cast<CRUNODisc::Field>(w.field);
        if (RUNOReadings::HashOf(*disc, field) != w.hash) continue;
        if (n == 0) packed = disc->ExactView();
        if (HasSet(packed, w.field)) continue;
        const RUNOReadings::Kept kept{data.readings[w.text], false, w.hash};
        packed = WithKept(packed, w.field, &kept);
        ++n;
      }
      if (n == 0) continue;
      if (packed != disc->ExactView()) disc->SetExact(packed);
      Changed();
      given += n;
    }
    for (CRUNOArtist* child : artist.SubArtists()) self(self, *child);
  };
  walk(walk, root);
  return given;
}
