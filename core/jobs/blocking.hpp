#pragma once

// How core operations hand work to the shell's blocking pool without knowing
// the shell: the caller passes a submit function, the operation waits for the
// result (and may do its own work between waits, such as forwarding progress).
// Without a submit function the work runs on the calling thread.

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

namespace veltro {

// What a waiter learns when the pool dropped the work unstarted (shutdown).
inline constexpr std::string_view kBlockingDroppedText = "Aufgabe wurde vor dem Start verworfen";

// Waits for `future` and hands back its value. An exception of the work comes
// back as its text; a promise broken unrun (or a future already taken) as
// kBlockingDroppedText. Consumes the future.
template <class T>
tl::expected<T, std::string> join_future(std::future<T>& future) {
  if (!future.valid()) return tl::unexpected(std::string(kBlockingDroppedText));
  try {
    if constexpr (std::is_void_v<T>) {
      future.get();
      return {};
    } else {
      return future.get();
    }
  } catch (const std::future_error& e) {
    if (e.code() == std::future_errc::broken_promise) return tl::unexpected(std::string(kBlockingDroppedText));
    return tl::unexpected(std::string(e.what()));
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  } catch (...) {
    return tl::unexpected(std::string("unbekannter Fehler"));
  }
}

// Queues `work` on the blocking pool. Work that is destroyed unrun counts as
// dropped; the return value is not needed for that.
using BlockingSubmit = std::function<void(std::function<void()> work)>;

template <class T>
class BlockingResult {
 public:
  explicit BlockingResult(std::future<T> future) : future_(std::move(future)) {}

  // True once the work has ended (or was dropped).
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> timeout) const {
    return future_.wait_for(timeout) == std::future_status::ready;
  }

  // The value; an exception of the work, or dropped work, as its text. Once.
  tl::expected<T, std::string> get() { return join_future(future_); }

 private:
  std::future<T> future_;
};

template <class F>
auto submit_blocking(const BlockingSubmit& submit, F&& f) -> BlockingResult<std::invoke_result_t<std::decay_t<F>&>> {
  using T = std::invoke_result_t<std::decay_t<F>&>;
  auto task = std::make_shared<std::packaged_task<T()>>(std::forward<F>(f));
  BlockingResult<T> result(task->get_future());
  if (submit) {
    submit([task] { (*task)(); });
  } else {
    (*task)();
  }
  return result;
}

// submit_blocking and wait.
template <class F>
auto run_blocking_step(const BlockingSubmit& submit, F&& f)
    -> tl::expected<std::invoke_result_t<std::decay_t<F>&>, std::string> {
  return submit_blocking(submit, std::forward<F>(f)).get();
}

}  // namespace veltro
