// The search by reading over the benchmarks' catalogue of 2,000 artists and 100,000 discs, its
// readings derived: the snapshot with every name's folded forms (the first one, and one taken
// again after a change, which folds only what changed), then searches over it by romaji, by
// kana and by text. A search by romaji should take under 100 ms.

#include <benchmark/benchmark.h>

#include <memory>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosearch.h"
#include "catalogue/crunoshownorder.h"
#include "support/generatecatalogue.h"

namespace {

CRUNOArtist& Catalogue() {
  static std::unique_ptr<CRUNOArtist> root = [] {
    auto made = GenerateCatalogue(2000, 100000, 1200000, 20240501u);
    CRUNOReadingDeriver deriver;
    RUNOReadings::DeriveAllMissing(*made, deriver);
    return made;
  }();
  return *root;
}

RUNOSearch::CSnapshot::Options Options(const CRUNOShownOrder* order, const RUNOSearch::CSnapshot* previous) {
  RUNOSearch::CSnapshot::Options options;
  options.readings = true;
  options.order = order;
  options.previous = previous;
  return options;
}

const RUNOSearch::CSnapshot& Snapshot() {
  static const CRUNOShownOrder order(CRUNOShownOrder::Order::reading);
  static const RUNOSearch::CSnapshot snapshot(Catalogue(), RUNOSearch::CSnapshot::Texts::copied,
                                              Options(&order, nullptr));
  return snapshot;
}

// The first snapshot: every name's reading folded (a few threads at once).
void BM_SnapshotWithReadings(benchmark::State& state) {
  const CRUNOShownOrder order(CRUNOShownOrder::Order::reading);
  for (auto _ : state) {
    const RUNOSearch::CSnapshot snapshot(Catalogue(), RUNOSearch::CSnapshot::Texts::copied, Options(&order, nullptr));
    benchmark::DoNotOptimize(snapshot.GetDiscCount());
  }
  state.counters["discs"] = static_cast<double>(Snapshot().GetDiscCount());
}
BENCHMARK(BM_SnapshotWithReadings)->Unit(benchmark::kMillisecond)->Iterations(3);

// Taken again after a change: the earlier snapshot's forms are taken over.
void BM_SnapshotAgain(benchmark::State& state) {
  const CRUNOShownOrder order(CRUNOShownOrder::Order::reading);
  for (auto _ : state) {
    const RUNOSearch::CSnapshot snapshot(Catalogue(), RUNOSearch::CSnapshot::Texts::copied,
                                         Options(&order, &Snapshot()));
    benchmark::DoNotOptimize(snapshot.GetDiscCount());
  }
}
BENCHMARK(BM_SnapshotAgain)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Find(benchmark::State& state, const char* needle, RUNOSearch::Field field) {
  const RUNOSearch::CSnapshot& snapshot = Snapshot();
  std::size_t hits = 0, byRomaji = 0, byReading = 0;
  for (auto _ : state) {
    const std::vector<RUNOSearch::Hit> found = RUNOSearch::Find(snapshot, needle, field);
    hits = found.size();
    byRomaji = byReading = 0;
    for (const RUNOSearch::Hit& hit : found) {
      byRomaji += hit.matched == RUNONameMatch::Form::romaji;
      byReading += hit.matched == RUNONameMatch::Form::reading;
    }
  }
  state.counters["discs"] = static_cast<double>(snapshot.GetDiscCount());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["byRomaji"] = static_cast<double>(byRomaji);
  state.counters["byReading"] = static_cast<double>(byReading);
}
// The names (artists, titles, disc artists) as a user who types romaji searches them.
BENCHMARK_CAPTURE(BM_Find, romaji, "sakura", RUNOSearch::Field::artist)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Find, romajiTitles, "yoake", RUNOSearch::Field::title)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Find, romajiNone, "zzqx", RUNOSearch::Field::artist)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Find, kana, "さくら", RUNOSearch::Field::artist)->Unit(benchmark::kMillisecond);
// Every field (tracks, labels, notes too: by their texts only).
BENCHMARK_CAPTURE(BM_Find, romajiAll, "sakura", RUNOSearch::Field::all)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
