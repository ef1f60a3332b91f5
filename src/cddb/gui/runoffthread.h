#pragma once

#include <QEventLoop>
#include <QMetaObject>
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

}  // namespace RUNOOffThread

inline bool IsOffThreadBusy() { return RUNOOffThread::BusyFlag(); }

template <class F>
auto RunOffThread(F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_reference_v<R>, "return a value, not a reference");
  RUNOOffThread::CBusyGuard guard;

  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
  std::exception_ptr error;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
      } else {
        result.emplace(f());
      }
    } catch (...) {
      error = std::current_exception();
    }
    // Queued, so the quit is seen even when the worker ends before the loop has started.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();

  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<R>) return std::move(*result);
}
