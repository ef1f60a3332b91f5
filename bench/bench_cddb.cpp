// CDDB look-up speed: answered from the local cache (target < 5 ms) and against the
// test server on the loopback interface (target < 50 ms).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "cddb/crunocddbcontrol.h"
#include "cddb/crunocddbfetch.h"
#include "cddbtestsupport.h"

namespace {

constexpr const char* kToc = "150 2400 5400 9150";

// The test server of tests/, started once for the program.
CTestCddbServer& TheServer() {
  static CTestCddbServer server;
  return server;
}

void SetUp(CRUNOCddbControl& control, const std::string& cache) {
  control.SetClientInfo(TestClientInfo(TheServer().Url()));
  RUNOCddbOptions options;
  options.cacheFolder = cache;
  control.SetOptions(options);
  RUNOWaitForCddb(control);
}

void BM_LookupFromCache(benchmark::State& state) {
  const CTempDir cache;
  CRUNOCddbControl control;
  SetUp(control, cache.Path());
  control.LookupMediaByToc(kToc, 0);  // fills the cache
  for (auto _ : state) benchmark::DoNotOptimize(control.LookupMediaByToc(kToc, 0));
}
BENCHMARK(BM_LookupFromCache)->Unit(benchmark::kMillisecond);

void BM_LookupFromLoopbackServer(benchmark::State& state) {
  const CTempDir cache;
  CRUNOCddbControl control;
  SetUp(control, cache.Path());
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(cache.File("rock"));
    state.ResumeTiming();
    benchmark::DoNotOptimize(control.LookupMediaByToc(kToc, 0));  // query + read
  }
}
BENCHMARK(BM_LookupFromLoopbackServer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
