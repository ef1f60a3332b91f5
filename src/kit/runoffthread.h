#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

// Runs a blocking call (a network request, a drive read) on a worker thread while the GUI
// thread waits in a nested event loop, so timers keep ticking and windows keep repainting.
// Returns the call's result or rethrows its exception on the GUI thread. Only one such call
// runs at a time: a second one started from the nested loop (a second fetch) is refused with
// CRUNOOffThreadBusy, and IsOffThreadBusy() lets callers refuse it before they begin.
//
// When the program is told to quit, every event loop ends and new ones return at once; the
// call is still waited for, and the GUI thread keeps serving events meanwhile, so that a
// worker waiting on RunOnGuiThread can finish. A call that may block for long must therefore
// be cancelled before the program quits (the progress dialog does that for a fetch).

class CRUNOOffThreadBusy final : public std::runtime_error {
 public:
  CRUNOOffThreadBusy() : std::runtime_error("a blocking call is already running") {}
};

namespace RUNOOffThread {

// True while a call given to RunOffThread is running. Used on the GUI thread only.
inline bool& BusyFlag() {
  static bool bBusy = false;
  return bBusy;
}

// Holds the busy flag for the life of one call.
class CBusyGuard final {
 public:
  CBusyGuard() {
    if (BusyFlag()) throw CRUNOOffThreadBusy();
    BusyFlag() = true;
  }
  ~CBusyGuard() { BusyFlag() = false; }
  CBusyGuard(const CBusyGuard&) = delete;
  CBusyGuard& operator=(const CBusyGuard&) = delete;
};

// The outcome of a call made on another thread: its value (nothing for void) or its exception.
template <class R>
struct COutcome {
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
  std::exception_ptr error;

  template <class F>
  void Run(F& f) {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
      } else {
        result.emplace(f());
      }
    } catch (...) {
      error = std::current_exception();
    }
  }

  // On the calling thread: the value, or the exception thrown again.
  R Take() {
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>) return std::move(*result);
  }
};

}  // namespace RUNOOffThread

inline bool IsOffThreadBusy() { return RUNOOffThread::BusyFlag(); }

template <class F>
auto RunOffThread(F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_reference_v<R>, "return a value, not a reference");
  RUNOOffThread::CBusyGuard guard;

  RUNOOffThread::COutcome<R> outcome;
  std::atomic<bool> bDone{false};
  QEventLoop loop;
  std::thread worker([&] {
    outcome.Run(f);
    bDone.store(true);
    // Queued, so the quit is seen even when the worker ends before the loop has started.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // Only when the program quits does the loop end before the worker.
  while (!bDone.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
  return outcome.Take();
}

// Runs `f` on the thread of `context` (the GUI thread) and waits for it: directly when
// called there, else through the context's event queue. Returns its result or rethrows its
// exception on the calling thread. The GUI thread must be serving events meanwhile, as it
// is while it waits in RunOffThread.
template <class F>
auto RunOnGuiThread(QObject* context, F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (QThread::currentThread() == context->thread()) return f();
  RUNOOffThread::COutcome<R> outcome;
  QMetaObject::invokeMethod(
      context, [&] { outcome.Run(f); }, Qt::BlockingQueuedConnection);
  return outcome.Take();
}
