// Largest gap between busy-bar ticks while a blocking call waits 2 s on a slow loopback server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "kit/cjxprogressbar.h"
#include "kit/runoffthread.h"
#include "lookup/gui/crunoprogressdlg.h"

namespace {

// A server on 127.0.0.1 that answers each connection after a delay.
class CSlowServer final {
 public:
  // Port 0, left by the zeroed address, lets the kernel pick a free port, and getsockname reads it
  // back for Ask. The thread starts last, so it only ever sees a listening socket.
  explicit CSlowServer(std::chrono::milliseconds delay) : m_delay(delay) {
    m_nListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof address;
    if (m_nListen < 0 || bind(m_nListen, reinterpret_cast<sockaddr*>(&address), nLength) != 0 ||
        listen(m_nListen, 4) != 0 || getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    m_nPort = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      for (;;) {
        // Clients are served one at a time, so a second one would wait out the first one's delay
        // as well as its own.
        const int nClient = accept(m_nListen, nullptr, nullptr);
        if (nClient < 0) return;
        std::this_thread::sleep_for(m_delay);
        const char reply[] = "200 ok\r\n";
        (void)!write(nClient, reply, sizeof reply - 1);
        close(nClient);
      }
    });
  }
  ~CSlowServer() {
    // On Linux, closing a socket does not reliably wake a thread blocked in accept, but shutdown
    // makes accept fail, which ends the loop. Without that the join could hang. A reply in
    // progress is finished first.
    shutdown(m_nListen, SHUT_RDWR);
    close(m_nListen);
    m_thread.join();
  }
  CSlowServer(const CSlowServer&) = delete;
  CSlowServer& operator=(const CSlowServer&) = delete;

  // Connects and blocks until the reply has come.
  std::size_t Ask() const {
    const int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
    if (connect(nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(nSocket);
      throw std::runtime_error("cannot connect");
    }
    char buffer[64];
    std::size_t nTotal = 0;
    // The reply has no length field, so reading goes on until the server closes the connection;
    // the usual total is 8 bytes.
    for (ssize_t n; (n = read(nSocket, buffer, sizeof buffer)) > 0;) nTotal += static_cast<std::size_t>(n);
    close(nSocket);
    return nTotal;
  }

 private:
  std::chrono::milliseconds m_delay;
  int m_nListen = -1;
  int m_nPort = 0;
  std::thread m_thread;
};

void BM_BusyBarDuringSlowLookup(benchmark::State& state) {
  CSlowServer server(std::chrono::milliseconds(2000));
  QWidget target;
  CRUNOProgressDlg dlg;
  CJXProgressBar* bar = dlg.GetBar();
  qint64 nMaxGapMs = 0;
  qint64 nTicks = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    bool bMeasuring = false;
    qint64 nRunTicks = 0;
    qint64 nRunMaxGap = 0;
    // The first measured tick only starts the clock, and each later one records the time since the
    // tick before. Ticks at 30, 60 and 200 ms give gaps of 30 and 140, so the maximum is 140.
    const auto connection = QObject::connect(bar, &CJXProgressBar::Stepped, bar, [&] {
      if (!bMeasuring) return;
      if (nRunTicks++ > 0)
        nRunMaxGap = std::max(nRunMaxGap, clock.restart());
      else
        clock.start();
    });
    dlg.SetTarget(&target, [&] {
      bMeasuring = true;
      benchmark::DoNotOptimize(RunOffThread([&] { return server.Ask(); }));
      // Counts the stretch from the last tick to the call's return, which no further tick would
      // record. The clock is unstarted until a tick has come, hence the check.
      if (nRunTicks > 0) nRunMaxGap = std::max(nRunMaxGap, clock.elapsed());
      bMeasuring = false;
      dlg.Finish(1);
    });
    dlg.RunModal();
    // The slot refers to locals of this iteration while the bar outlives them, so it must be gone
    // before the next round.
    QObject::disconnect(connection);
    nMaxGapMs = std::max(nMaxGapMs, nRunMaxGap);
    nTicks += nRunTicks;
  }
  state.counters["max_gap_ms"] = static_cast<double>(nMaxGapMs);
  state.counters["ticks_per_run"] = static_cast<double>(nTicks) / static_cast<double>(state.iterations());
  std::printf("largest gap between busy-bar ticks during a 2 s lookup: %lld ms (%lld ticks)\n",
              static_cast<long long>(nMaxGapMs), static_cast<long long>(nTicks));
}
// Wall time is reported because the run mostly waits, which CPU time would hardly show.
BENCHMARK(BM_BusyBarDuringSlowLookup)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this variable when QApplication is constructed, so it must be set before; a value
  // already present is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
