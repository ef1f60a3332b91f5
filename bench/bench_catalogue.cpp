// Saving and opening a large catalogue: 2,000 artists, 100,000 discs, 1,200,000 tracks.
// Prints the throughput and the peak heap memory of an open against the file's size.
// BM_StoreCatalogue is the serialisation alone, into a sink that only counts the bytes (on
// worker threads, as a save does; BM_StoreCatalogueOneThread on the calling thread alone);
// BM_SaveCatalogue adds the safe save to a file, which waits for the disk at the end.
// BM_OpenCatalogue reads on worker threads as the window's open does,
// BM_OpenCatalogueOneThread on the calling thread alone. BM_SaveDocument and BM_OpenDocument
// are the document's save and open with the sidecar, over the catalogue as it is (argument 0)
// and with one disc in a thousand (argument 1) or in ten (argument 100) holding texts
// outside code page 932 (its title and its first track's title, kept exactly in the
// sidecar): the first measures what any sidecar costs, the catalogue's stamp above all. Times are wall-clock times.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "io/crunobytestream.h"
#include "support/generatecatalogue.h"

// Heap accounting for the peak-memory figure: every allocation of the process is counted.
// The replaced operators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long long> g_nHeap{0};
std::atomic<long long> g_nPeak{0};

void* Count(void* p) {
  if (!p) throw std::bad_alloc();
  const long long now = g_nHeap += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_nPeak.load();
  while (now > peak && !g_nPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void Uncount(void* p) {
  if (p) g_nHeap -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Count(std::malloc(n)); }
void* operator new[](std::size_t n) { return Count(std::malloc(n)); }
void operator delete(void* p) noexcept { Uncount(p); }
void operator delete[](void* p) noexcept { Uncount(p); }
void operator delete(void* p, std::size_t) noexcept { Uncount(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncount(p); }

namespace {

const std::string& CataloguePath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/runo-bench-catalogue.runo";
  }();
  return path;
}

CRUNOArtist& Catalogue() {
  static std::unique_ptr<CRUNOArtist> root = GenerateCatalogue(2000, 100000, 1200000, 7);
  return *root;
}

long long FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long long size = std::ftell(f);
  std::fclose(f);
  return size;
}

class CCountingSink final : public CRUNOByteSink {
 public:
  void Write(const char*, std::size_t size) override {
    m_nBytes += size;
    ++m_nWrites;
  }
  std::size_t m_nBytes = 0;
  std::size_t m_nWrites = 0;
};

RUNOCatalogueFile::Tuning OneThread() {
  RUNOCatalogueFile::Tuning tuning;
  tuning.threads = 1;
  return tuning;
}

void StoreCatalogue(benchmark::State& state, const RUNOCatalogueFile::Tuning& tuning) {
  CRUNOArtist& root = Catalogue();
  CCountingSink last;
  for (auto _ : state) {
    CCountingSink sink;
    RUNOCatalogueFile::StoreTo(root, sink, tuning);
    last = sink;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(last.m_nBytes));
  state.counters["file_MB"] = static_cast<double>(last.m_nBytes) / 1e6;
  state.counters["writes"] = static_cast<double>(last.m_nWrites);
}
void BM_StoreCatalogue(benchmark::State& state) { StoreCatalogue(state, {}); }
void BM_StoreCatalogueOneThread(benchmark::State& state) { StoreCatalogue(state, OneThread()); }
BENCHMARK(BM_StoreCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_StoreCatalogueOneThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SaveCatalogue(benchmark::State& state) {
  CRUNOArtist& root = Catalogue();
  for (auto _ : state) RUNOCatalogueFile::Write(root, CataloguePath());
  const long long size = FileSize(CataloguePath());
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_SaveCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The document's open (through the worker threads), or the file read on one thread.
void OpenCatalogue(benchmark::State& state, bool oneThread) {
  RUNOCatalogueFile::Write(Catalogue(), CataloguePath());
  const long long size = FileSize(CataloguePath());
  double peakRatio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CRUNODoc>();
    std::unique_ptr<CRUNOArtist> root;
    state.ResumeTiming();
    const long long base = g_nHeap.load();
    g_nPeak = base;
    if (oneThread)
      root = RUNOCatalogueFile::Read(CataloguePath(), OneThread());
    else if (!doc->OnOpenDocument(CataloguePath()))
      state.SkipWithError("open failed");
    const long long peak = g_nPeak.load() - base;
    peakRatio = static_cast<double>(peak) / static_cast<double>(size);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.PauseTiming();
    doc.reset();
    root.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["peak_per_file_size"] = peakRatio;
}
void BM_OpenCatalogue(benchmark::State& state) { OpenCatalogue(state, false); }
void BM_OpenCatalogueOneThread(benchmark::State& state) { OpenCatalogue(state, true); }
BENCHMARK(BM_OpenCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OpenCatalogueOneThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The catalogue with `perMille` of its discs holding exact texts, saved with its sidecar.
const std::string& DocumentPath(int perMille) {
  static std::map<int, std::string> paths;
  std::string& path = paths[perMille];
  if (!path.empty()) return path;
  path = CataloguePath() + "." + std::to_string(perMille) + ".runo";
  std::unique_ptr<CRUNOArtist> root = GenerateCatalogue(2000, 100000, 1200000, 7);
  long long disc = 0;
  std::vector<CRUNOArtist*> artists{root.get()};
  while (!artists.empty()) {
    CRUNOArtist* artist = artists.back();
    artists.pop_back();
    for (CRUNOArtist* child : artist->SubArtists()) artists.push_back(child);
    for (CRUNODisc* d : artist->Discs()) {
      if (perMille == 0 || disc++ % (1000 / perMille) != 0) continue;
      RUNOExact::SetText(*d, CRUNODisc::kTitle, RUNOExact::Text(*d, CRUNODisc::kTitle) + " – Björk");
      if (d->GetTrackCount()) {
        CRUNOTrack& track = *const_cast<CRUNOTrack*>(d->GetTrackAt(0));
        RUNOExact::SetText(track, CRUNOTrack::kTitle, RUNOExact::Text(track, CRUNOTrack::kTitle) + " (Jörgen)");
      }
    }
  }
  CRUNOSidecar().SaveWith(*root, path);
  return path;
}

void BM_SaveDocument(benchmark::State& state) {
  const std::string& path = DocumentPath(static_cast<int>(state.range(0)));
  CRUNODoc doc;
  if (!doc.OnOpenDocument(path)) state.SkipWithError("open failed");
  for (auto _ : state)
    if (!doc.OnSaveDocument(path)) state.SkipWithError("save failed");
  state.counters["sidecar_texts"] = static_cast<double>(CRUNOSidecar::TextsOf(*doc.GetRoot()).size());
}
BENCHMARK(BM_SaveDocument)->Arg(0)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OpenDocument(benchmark::State& state) {
  const std::string& path = DocumentPath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CRUNODoc>();
    state.ResumeTiming();
    if (!doc->OnOpenDocument(path)) state.SkipWithError("open failed");
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenDocument)->Arg(0)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
