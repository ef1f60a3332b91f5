// Search and duplicates over a large catalogue: 2,000 artists, 100,000 discs, 1,200,000
// tracks. A search over every field should take under 50 ms, the duplicates under 200 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunosearch.h"
#include "support/generatecatalogue.h"

namespace {

CRUNOArtist& Catalogue() {
  static std::unique_ptr<CRUNOArtist> root = GenerateCatalogue(2000, 100000, 1200000, 20240501u);
  return *root;
}

// A Latin word, a Japanese word typed in hiragana, and one that matches nothing.
void BM_FindAllFields(benchmark::State& state, const char* needle) {
  CRUNOArtist& root = Catalogue();  // made before the timing starts
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto found = RUNOSearch::Find(root, needle, RUNOSearch::Field::all);
    hits = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(BM_FindAllFields, latin, "love")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindAllFields, hiragana, "さくら")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindAllFields, none, "zzqx")->Unit(benchmark::kMillisecond);

// The window's search reads a copy of the searched texts, taken on the GUI thread at the first
// search after a change, and then searches it.
void BM_CopiedSnapshot(benchmark::State& state) {
  CRUNOArtist& root = Catalogue();
  for (auto _ : state) {
    const RUNOSearch::CSnapshot snapshot(root, RUNOSearch::CSnapshot::Texts::copied);
    benchmark::DoNotOptimize(snapshot.GetTextBytes());
  }
}
BENCHMARK(BM_CopiedSnapshot)->Unit(benchmark::kMillisecond);

void BM_FindInCopiedSnapshot(benchmark::State& state, const char* needle) {
  const RUNOSearch::CSnapshot snapshot(Catalogue(), RUNOSearch::CSnapshot::Texts::copied);
  for (auto _ : state) {
    const auto found = RUNOSearch::Find(snapshot, needle, RUNOSearch::Field::all);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK_CAPTURE(BM_FindInCopiedSnapshot, latin, "love")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindInCopiedSnapshot, none, "zzqx")->Unit(benchmark::kMillisecond);

void BM_Duplicates(benchmark::State& state) {
  CRUNOArtist& root = Catalogue();
  for (auto _ : state) {
    const RUNOSearch::Duplicates found = RUNOSearch::FindDuplicates(root);
    benchmark::DoNotOptimize(found.sameToc.data());
    state.counters["sameToc"] = static_cast<double>(found.sameToc.size());
    state.counters["sameTitle"] = static_cast<double>(found.sameTitle.size());
  }
}
BENCHMARK(BM_Duplicates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
