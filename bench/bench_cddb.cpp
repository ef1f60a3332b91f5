// CDDB look-up speed: answered from the local cache (target < 5 ms) and against the
// test server on the loopback interface (target < 50 ms); and how soon a cancel ends a
// look-up at a server that never answers (target < 1 s, well below the transfer timeout).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "cddbtestsupport.h"
#include "disc/ccomerror.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"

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

// A listening socket on 127.0.0.1 that never accepts: connections wait in its backlog and
// no reply ever comes.
struct SilentServer {
  int fd = -1;
  int port = 0;
  SilentServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 64) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (fd >= 0) ::close(fd);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
};

void BM_CancelOfAHungLookup(benchmark::State& state) {
  const SilentServer server;
  const CTempDir cache;
  CRUNOCddbControl control;
  control.SetClientInfo(TestClientInfo("http://127.0.0.1:" + std::to_string(server.port) + "/~cddb/cddb.cgi"));
  RUNOCddbOptions options;
  options.cacheFolder = cache.Path();
  control.SetOptions(options);
  RUNOWaitForCddb(control);
  double worstMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::chrono::steady_clock::time_point cancelled;
    std::thread canceller([&] {
      // Long enough for the request to be sent and waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      cancelled = std::chrono::steady_clock::now();
      control.Cancel();
    });
    std::uint32_t error = 0;
    try {
      control.LookupMediaByToc(kToc, 0);
    } catch (const CComError& e) {
      error = e.Error();
    }
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    if (error != RUNO_E_ABORT) state.SkipWithError("the look-up was not cancelled");
    const double ms = std::chrono::duration<double, std::milli>(ended - cancelled).count();
    worstMs = std::max(worstMs, ms);
    state.SetIterationTime(ms / 1000.0);
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_CancelOfAHungLookup)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
