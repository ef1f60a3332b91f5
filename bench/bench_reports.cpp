// Reports over a large catalogue: 2,000 artists, 100,000 discs, 1,200,000 tracks. The
// statistics should take under 100 ms, the CSV export should write 100 MB/s or more and the
// HTML page should be written in under 3 s. The exports include the safe file's flush to disk
// at the end, as the window's export waits for it too.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoreports.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"

namespace {

CRUNOArtist& Catalogue() {
  static std::unique_ptr<CRUNOArtist> root = GenerateCatalogue(2000, 100000, 1200000, 20240501u);
  return *root;
}

void BM_Statistics(benchmark::State& state) {
  CRUNOArtist& root = Catalogue();  // made before the timing starts
  for (auto _ : state) {
    const RUNOStatistics stats = RUNOCollectStatistics(root, root);
    benchmark::DoNotOptimize(stats.seconds);
    state.counters["discs"] = static_cast<double>(stats.discs);
    state.counters["tracks"] = static_cast<double>(stats.tracks);
  }
}
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond);

void BM_ExportCsv(benchmark::State& state, RUNOCsvRows rows) {
  CRUNOArtist& root = Catalogue();
  const CTempDir dir;
  const std::string path = dir.File("catalogue.csv");
  std::size_t bytes = 0;
  for (auto _ : state) {
    RUNOExportCsv(root, root, rows, path);
    state.PauseTiming();
    bytes = ReadFileBytes(path).size();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK_CAPTURE(BM_ExportCsv, per_disc, RUNOCsvRows::kPerDisc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportCsv, per_track, RUNOCsvRows::kPerTrack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportHtml(benchmark::State& state) {
  CRUNOArtist& root = Catalogue();
  const CTempDir dir;
  const std::string path = dir.File("catalogue.html");
  RUNOHtmlOptions options;
  options.title = "RUNO";
  std::size_t bytes = 0;
  for (auto _ : state) {
    RUNOExportHtml(root, root, options, path);
    state.PauseTiming();
    bytes = ReadFileBytes(path).size();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
