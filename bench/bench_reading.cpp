// Readings over a large catalogue: 2,000 artists, 100,000 discs. Deriving the readings of
// every artist name, disc title and disc artist on one core should take under 3 s; sorting
// 2,000 artist readings with their keys under 50 ms; a search by romaji over the discs'
// titles and artists, their forms made once, under 100 ms. The readings a catalogue keeps:
// derived for the whole catalogue by the open's job on one core; a reopen with its derived
// readings in the sidecar (as once), in the readings cache, or nowhere; and the keeper's job
// after the reopen, taking them from the cache against deriving them all.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadingcache.h"
#include "catalogue/crunoreadingorder.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunoromaji.h"
#include "catalogue/crunosidecar.h"
#include "io/crunocodec.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"

namespace {

CRUNOArtist& Catalogue() {
  static std::unique_ptr<CRUNOArtist> root = GenerateCatalogue(2000, 100000, 1200000, 20240501u);
  return *root;
}

// The catalogue's names as stored (code page 932): the artists' names, then every disc's
// title and artist.
struct Names {
  std::vector<const std::string*> artists;
  std::vector<std::string> discTexts;
};

void Collect(const CRUNOArtist& artist, Names& names) {
  auto discs = artist.GetFirstDiscPosition();
  while (discs) {
    const CRUNODisc* disc = artist.GetNext(discs);
    names.discTexts.push_back(disc->GetTitle());
    names.discTexts.push_back(disc->GetArtist());
  }
  auto subs = artist.GetFirstSubArtistPosition();
  while (subs) {
    const CRUNOArtist* sub = artist.GetNext(subs);
    names.artists.push_back(&sub->NameView());
    Collect(*sub, names);
  }
}

const Names& CatalogueNames() {
  static const Names names = [] {
    Names made;
    Collect(Catalogue(), made);
    return made;
  }();
  return names;
}

// Every name's reading, from the stored text: converted to UTF-8 and derived, one deriver on
// one thread, nothing remembered between names.
void BM_DeriveCatalogueReadings(benchmark::State& state) {
  const Names& names = CatalogueNames();
  CRUNOReadingDeriver deriver;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const std::string* name : names.artists) bytes += deriver.Derive(RUNOCodec::Cp932ToUtf8(*name)).size();
    for (const std::string& text : names.discTexts) bytes += deriver.Derive(RUNOCodec::Cp932ToUtf8(text)).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["names"] = static_cast<double>(names.artists.size() + names.discTexts.size());
  state.counters["readingBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DeriveCatalogueReadings)->Unit(benchmark::kMillisecond)->Iterations(3);

// The open's job over the whole catalogue, as the window runs it: the names lacking a
// reading collected, derived with one deriver on one thread (each distinct text once), and
// given to the records. Each round starts from a copy with no readings.
void BM_DeriveCatalogueJob(benchmark::State& state) {
  CRUNOReadingDeriver deriver;
  std::size_t names = 0, given = 0;
  double collect = 0, derive = 0, apply = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<CRUNOArtist>();
    copy->CopyFrom(Catalogue());
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    CRUNOReadingJob job(*copy);
    const auto t1 = std::chrono::steady_clock::now();
    job.Derive(deriver);
    const auto t2 = std::chrono::steady_clock::now();
    given = job.Apply(*copy);
    const auto t3 = std::chrono::steady_clock::now();
    names = job.Count();
    collect = std::chrono::duration<double, std::milli>(t1 - t0).count();
    derive = std::chrono::duration<double, std::milli>(t2 - t1).count();
    apply = std::chrono::duration<double, std::milli>(t3 - t2).count();
    // The copy goes outside the measure.
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  state.counters["names"] = static_cast<double>(names);
  state.counters["given"] = static_cast<double>(given);
  state.counters["collectMs"] = collect;
  state.counters["deriveMs"] = derive;
  state.counters["applyMs"] = apply;
}
BENCHMARK(BM_DeriveCatalogueJob)->Unit(benchmark::kMillisecond)->Iterations(3);

// How a catalogue's derived readings were kept when it was saved.
enum class Kept {
  none,       // not derived before the save
  inSidecar,  // in the sidecar, as sidecars held them once
  inCache,    // in the readings cache beside it; the sidecar holds set readings only
};

// The catalogue saved once with its readings derived and kept as `kept` says (the first
// time a benchmark asks for it); returns its path.
std::string SavedCatalogue(Kept kept) {
  static CTempDir dir;
  const char* names[] = {"plain.runo", "sidecar.runo", "cache.runo"};
  const std::string path = dir.File(names[static_cast<int>(kept)]);
  if (FileExists(path)) return path;
  CRUNODoc doc;
  doc.GetRoot()->CopyFrom(Catalogue());
  CRUNOReadingDeriver deriver;
  CRUNOReadingJob job(*doc.GetRoot());
  if (kept != Kept::none) {
    job.Derive(deriver);
    job.Apply(*doc.GetRoot());
  }
  if (!doc.OnSaveDocument(path)) return {};
  if (kept == Kept::inSidecar) {
    CRUNOSidecar sidecar = doc.GetSidecar();
    sidecar.SetTexts(CRUNOSidecar::TextsOf(*doc.GetRoot()));
    sidecar.SetReadings(CRUNOSidecar::ReadingsOf(*doc.GetRoot(), true));
    if (!sidecar.Write(path)) return {};
  } else if (kept == Kept::inCache) {
    CRUNOReadingCache cache;
    job.Give(cache);
    if (!cache.Write(path, deriver.Version(), true)) return {};
  }
  return path;
}

double FileMB(const std::string& path) {
  return FileExists(path) ? static_cast<double>(ReadFileBytes(path).size()) / 1e6 : 0.0;
}

// The open of the saved catalogue itself (the window shows it then), and what is left for
// the keeper's job to give: with derived readings in the sidecar none, else every name
// without a set reading.
void BM_ReopenWithReadings(benchmark::State& state, Kept kept) {
  const std::string path = SavedCatalogue(kept);
  if (path.empty()) state.SkipWithError("the catalogue could not be saved");
  std::size_t left = 0;
  for (auto _ : state) {
    CRUNODoc doc;
    if (!doc.OnOpenDocument(path)) state.SkipWithError("the catalogue could not be opened");
    state.PauseTiming();
    left = CRUNOReadingJob(*doc.GetRoot()).Count();
    state.ResumeTiming();
  }
  state.counters["leftToDerive"] = static_cast<double>(left);
  state.counters["sidecarMB"] = FileMB(CRUNOSidecar::FileFor(path));
  state.counters["cacheMB"] = FileMB(CRUNOReadingCache::FileFor(path));
}
BENCHMARK_CAPTURE(BM_ReopenWithReadings, derivedInSidecar, Kept::inSidecar)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ReopenWithReadings, derivedInCache, Kept::inCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReopenWithReadings, withoutReadings, Kept::none)->Unit(benchmark::kMillisecond)->Iterations(3);

// The keeper's job after a reopen, as its worker runs it (off the GUI thread): the cache
// read, the names it has taken, the rest derived on one thread, then given to the records
// (the only part on the GUI thread). With the cache against none (every name derived).
void BM_ReadingsJobAfterReopen(benchmark::State& state, bool withCache) {
  const std::string path = SavedCatalogue(withCache ? Kept::inCache : Kept::none);
  if (path.empty()) state.SkipWithError("the catalogue could not be saved");
  CRUNOReadingDeriver deriver;
  const std::string version = deriver.Version();
  std::size_t taken = 0, derived = 0, given = 0;
  double collect = 0, read = 0, derive = 0, apply = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto opened = std::make_unique<CRUNODoc>();
    CRUNODoc& doc = *opened;
    if (!doc.OnOpenDocument(path)) state.SkipWithError("the catalogue could not be opened");
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    CRUNOReadingJob job(*doc.GetRoot());
    const auto t1 = std::chrono::steady_clock::now();
    CRUNOReadingCache cache;
    if (cache.Read(path, version)) job.Take(cache);
    const auto t2 = std::chrono::steady_clock::now();
    job.Derive(deriver);
    const auto t3 = std::chrono::steady_clock::now();
    given = job.Apply(*doc.GetRoot());
    const auto t4 = std::chrono::steady_clock::now();
    taken = job.Taken();
    derived = job.Derived();
    collect = std::chrono::duration<double, std::milli>(t1 - t0).count();
    read = std::chrono::duration<double, std::milli>(t2 - t1).count();
    derive = std::chrono::duration<double, std::milli>(t3 - t2).count();
    apply = std::chrono::duration<double, std::milli>(t4 - t3).count();
    // The catalogue goes outside the measure.
    state.PauseTiming();
    opened.reset();
    state.ResumeTiming();
  }
  state.counters["taken"] = static_cast<double>(taken);
  state.counters["derived"] = static_cast<double>(derived);
  state.counters["given"] = static_cast<double>(given);
  state.counters["collectMs"] = collect;
  state.counters["cacheReadMs"] = read;
  state.counters["deriveMs"] = derive;
  state.counters["applyMs"] = apply;
}
BENCHMARK_CAPTURE(BM_ReadingsJobAfterReopen, withCache, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadingsJobAfterReopen, deriving, false)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cache of the whole catalogue written, as the worker does once it derived names.
void BM_WriteReadingsCache(benchmark::State& state) {
  const std::string path = SavedCatalogue(Kept::inCache);
  CRUNOReadingDeriver deriver;
  CRUNOReadingCache cache;
  if (!cache.Read(path, deriver.Version())) state.SkipWithError("no cache");
  for (auto _ : state)
    if (!cache.Write(path, deriver.Version(), true)) state.SkipWithError("the cache could not be written");
  state.counters["entries"] = static_cast<double>(cache.Count());
}
BENCHMARK(BM_WriteReadingsCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The generated catalogue repeats a small vocabulary; the 200 real names of the tests' list
// (tests/data/readings/names.tsv) show what one name of a real shelf costs.
void BM_DeriveRealNames(benchmark::State& state) {
  std::vector<std::string> names;
  std::ifstream in(std::string(RUNO_SOURCE_DIR) + "/tests/data/readings/names.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t start = line.find('\t') + 1;
    names.push_back(line.substr(start, line.find('\t', start) - start));
  }
  CRUNOReadingDeriver deriver;
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(deriver.Derive(name).size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
  state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_DeriveRealNames)->Unit(benchmark::kMicrosecond);

std::vector<std::string> ArtistReadings() {
  CRUNOReadingDeriver deriver;
  std::vector<std::string> readings;
  for (const std::string* name : CatalogueNames().artists) {
    readings.push_back(deriver.Derive(RUNOCodec::Cp932ToUtf8(*name)));
  }
  return readings;
}

// The tree's 2,000 artists in reading order: a key for each reading, then a sort of the
// artists by their keys.
void BM_SortArtistReadingsByKey(benchmark::State& state) {
  const std::vector<std::string> readings = ArtistReadings();
  const CRUNOReadingCollator collator;
  for (auto _ : state) {
    std::vector<std::string> keys;
    keys.reserve(readings.size());
    for (const std::string& reading : readings) keys.push_back(collator.SortKey(reading));
    std::vector<std::size_t> order(readings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["artists"] = static_cast<double>(readings.size());
}
BENCHMARK(BM_SortArtistReadingsByKey)->Unit(benchmark::kMillisecond);

// The same order with ICU comparing the readings at every step, for contrast.
void BM_SortArtistReadingsByComparison(benchmark::State& state) {
  const std::vector<std::string> readings = ArtistReadings();
  const CRUNOReadingCollator collator;
  for (auto _ : state) {
    std::vector<std::size_t> order(readings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return collator.Compare(readings[a], readings[b]) < 0; });
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_SortArtistReadingsByComparison)->Unit(benchmark::kMillisecond);

// The discs' titles and artists with their readings, and the forms the search matches.
struct DiscForms {
  std::vector<std::string> readings;
  std::vector<CRUNONameForms> forms;
};

const DiscForms& CatalogueForms() {
  static const DiscForms made = [] {
    DiscForms forms;
    CRUNOReadingDeriver deriver;
    CRUNORomaji romaji;
    for (const std::string& text : CatalogueNames().discTexts) {
      const std::string utf8 = RUNOCodec::Cp932ToUtf8(text);
      forms.readings.push_back(deriver.Derive(utf8));
      forms.forms.push_back(RUNONameMatch::Forms(romaji, utf8, forms.readings.back()));
    }
    return forms;
  }();
  return made;
}

// Making the forms once: what a search over readings costs before its first match.
void BM_MakeSearchForms(benchmark::State& state) {
  const Names& names = CatalogueNames();
  std::vector<std::string> utf8;
  for (const std::string& text : names.discTexts) utf8.push_back(RUNOCodec::Cp932ToUtf8(text));
  const std::vector<std::string>& readings = CatalogueForms().readings;
  CRUNORomaji romaji;
  for (auto _ : state) {
    std::vector<CRUNONameForms> forms;
    forms.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) forms.push_back(RUNONameMatch::Forms(romaji, utf8[i], readings[i]));
    benchmark::DoNotOptimize(forms.data());
  }
}
BENCHMARK(BM_MakeSearchForms)->Unit(benchmark::kMillisecond)->Iterations(2);

// A search over the 100,000 discs' titles and artists (200,000 names): romaji that matches
// many readings, romaji that matches none, and kana.
void BM_FindByReading(benchmark::State& state, const char* needle) {
  const std::vector<CRUNONameForms>& forms = CatalogueForms().forms;
  CRUNORomaji romaji;
  std::size_t hits = 0, byRomaji = 0;
  for (auto _ : state) {
    const CRUNONameMatcher matcher(romaji, needle);
    hits = byRomaji = 0;
    for (const CRUNONameForms& name : forms) {
      const RUNONameMatch::Form form = matcher.Match(name);
      hits += form != RUNONameMatch::Form::none;
      byRomaji += form == RUNONameMatch::Form::romaji;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["names"] = static_cast<double>(forms.size());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["byRomaji"] = static_cast<double>(byRomaji);
}
BENCHMARK_CAPTURE(BM_FindByReading, romaji, "sakura")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindByReading, romajiLong, "yoakenouta")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindByReading, romajiNone, "zzqx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindByReading, kana, "よあけ")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
