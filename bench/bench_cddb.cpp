// CDDB look-up speed: answered from the local cache (target < 5 ms) and against the
// test server on the loopback interface (target < 50 ms).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cddb/crunocddbcontrol.h"
#include "cddb/crunocddbfetch.h"

extern char** environ;

namespace {

constexpr const char* kToc = "150 2400 5400 9150";
const std::string kSource = RUNO_SOURCE_DIR;

// The test server of tests/, started once for the program.
struct Server {
  pid_t pid = -1;
  int port = 0;
  Server() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string script = kSource + "/tests/cddbserver.py", data = kSource + "/tests/data/cddb";
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(data.c_str()),
                    nullptr};
    if (posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buf[16] = {};
    if (::read(fds[0], buf, sizeof buf - 1) > 0) port = std::atoi(buf);
    ::close(fds[0]);
  }
  ~Server() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/~cddb/cddb.cgi"; }
};

Server& TheServer() {
  static Server server;
  return server;
}

std::string TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "runo-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void SetUp(CRUNOCddbControl& control, const std::string& cache) {
  control.SetClientInfo({TheServer().Url(), "bench@example.org", "localhost", "RUNO", "1.0"});
  RUNOCddbOptions options;
  options.cacheFolder = cache;
  control.SetOptions(options);
  RUNOWaitForCddb(control);
}

void BM_LookupFromCache(benchmark::State& state) {
  const std::string cache = TempFolder();
  CRUNOCddbControl control;
  SetUp(control, cache);
  control.LookupMediaByToc(kToc, 0);  // fills the cache
  for (auto _ : state) benchmark::DoNotOptimize(control.LookupMediaByToc(kToc, 0));
  std::filesystem::remove_all(cache);
}
BENCHMARK(BM_LookupFromCache)->Unit(benchmark::kMillisecond);

void BM_LookupFromLoopbackServer(benchmark::State& state) {
  const std::string cache = TempFolder();
  CRUNOCddbControl control;
  SetUp(control, cache);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(cache + "/rock");
    state.ResumeTiming();
    benchmark::DoNotOptimize(control.LookupMediaByToc(kToc, 0));  // query + read
  }
  std::filesystem::remove_all(cache);
}
BENCHMARK(BM_LookupFromLoopbackServer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
