#pragma once

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The processors this process may run on: those of its affinity mask (taskset, a container's
// cpuset), which may be far fewer than the machine has; the machine's count when the mask
// cannot be read.
inline unsigned RUNOUsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// How many worker threads a large job on the catalogue (a search, a load, a save, an
// import) spreads over: one per processor the process may use, at most 8, beyond which the
// memory, not the processors, sets the pace. More threads than processors would only take
// turns on them.
inline unsigned RUNOWorkerThreads() { return std::clamp(RUNOUsableProcessors(), 1u, 8u); }

// Threads joined however the scope that owns them is left.
class CRUNOThreads final {
 public:
  CRUNOThreads() = default;
  CRUNOThreads(const CRUNOThreads&) = delete;
  CRUNOThreads& operator=(const CRUNOThreads&) = delete;
  ~CRUNOThreads() { Join(); }

  // Starts one more thread; false when the system has none to give (the caller then does
  // the work itself).
  template <class F>
  bool Start(F f) {
    try {
      m_threads.emplace_back(std::move(f));
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  std::size_t Count() const { return m_threads.size(); }
  void Join() {
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
  }

 private:
  std::vector<std::thread> m_threads;
};
