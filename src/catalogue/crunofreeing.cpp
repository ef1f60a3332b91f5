#include "catalogue/crunofreeing.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "catalogue/crunoartist.h"

namespace {

class CFreeingThread final {
 public:
  CFreeingThread() = default;
  CFreeingThread(const CFreeingThread&) = delete;
  CFreeingThread& operator=(const CFreeingThread&) = delete;
  ~CFreeingThread() {
    {
      const std::lock_guard lock(m_mutex);
      m_bStop = true;
    }
    m_work.notify_all();
    // The thread empties the queue before it ends.
    if (m_thread.joinable()) m_thread.join();
  }

  void Add(std::unique_ptr<CRUNOArtist> records) {
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) {
      try {
        m_thread = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        lock.unlock();
        records.reset();
        const std::lock_guard relock(m_mutex);
        ++m_nFreed;
        return;
      }
    }
    m_queue.push_back(std::move(records));
    ++m_nHanded;
    lock.unlock();
    m_work.notify_one();
  }

  void Wait() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_nFreed == m_nHanded; });
  }

  std::uint64_t Freed() {
    const std::lock_guard lock(m_mutex);
    return m_nFreed;
  }

 private:
  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_work.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
      if (m_queue.empty()) return;  // stopping, and nothing is left
      std::unique_ptr<CRUNOArtist> records = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      records.reset();
      lock.lock();
      ++m_nFreed;
      m_idle.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_idle;
  std::deque<std::unique_ptr<CRUNOArtist>> m_queue;
  std::uint64_t m_nHanded = 0;
  std::uint64_t m_nFreed = 0;
  bool m_bStop = false;
  std::thread m_thread;
};

CFreeingThread& FreeingThread() {
  static CFreeingThread thread;
  return thread;
}

}  // namespace

void CRUNOFreeing::Later(std::unique_ptr<CRUNOArtist> records) {
  if (records) FreeingThread().Add(std::move(records));
}

void CRUNOFreeing::Wait() { FreeingThread().Wait(); }

std::uint64_t CRUNOFreeing::Freed() { return FreeingThread().Freed(); }
