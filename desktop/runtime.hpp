#pragma once

// The shell's asynchronous runtime: one pool of threads for command tasks and
// background tasks, a second pool for blocking work (dialogs, file reads,
// digests), and a timer for delayed tasks. Command bodies are synchronous, so
// both pools grow on demand up to their limits and let idle threads go after a
// while; a call never waits for another call to free a thread. Nothing here
// runs on the caller's thread: spawn only queues.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "error/app_error.hpp"
#include "jobs/blocking.hpp"

namespace veltro::shell {

namespace detail {
class Pool;
class Timer;
}  // namespace detail

// What a waiter learns when its blocking task ended without a value: the
// exception's text, or that the runtime dropped the task unstarted.
inline constexpr std::string_view kTaskDroppedText = kBlockingDroppedText;

template <class T>
class BlockingTask {
 public:
  BlockingTask() = default;
  explicit BlockingTask(std::future<T> future) : future_(std::move(future)) {}

  bool valid() const { return future_.valid(); }

  // Waits for the task. An exception thrown by it, or a task that never ran
  // (shutdown), comes back as its text. Call once.
  tl::expected<T, std::string> join() { return join_future(future_); }

 private:
  std::future<T> future_;
};

struct RuntimeOptions {
  // Threads kept for tasks; 0: the number of processor threads (at least 2).
  std::size_t core_workers = 0;
  // Upper bound of task threads; further tasks queue.
  std::size_t max_workers = 256;
  // Upper bound of blocking threads; further blocking work queues.
  std::size_t max_blocking = 512;
  // How long a thread beyond the core count may sit idle before it ends.
  std::chrono::milliseconds keep_alive{10'000};
};

// Identifies a delayed task for cancel(). 0 is never handed out.
using TimerId = std::uint64_t;

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  // Shuts down if that has not happened yet.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Queues `task` on the task pool and returns at once. After shutdown the
  // task is dropped and false returned. A task that throws is logged.
  bool spawn(std::function<void()> task);

  // Runs `f` on the blocking pool; the handle's join() waits for its value.
  // After shutdown the handle reports the dropped task at once.
  template <class F>
  auto spawn_blocking(F&& f) -> BlockingTask<std::invoke_result_t<std::decay_t<F>&>> {
    using T = std::invoke_result_t<std::decay_t<F>&>;
    auto task = std::make_shared<std::packaged_task<T()>>(std::forward<F>(f));
    BlockingTask<T> handle(task->get_future());
    submit_blocking([task] { (*task)(); });
    return handle;
  }

  // Runs `task` on the task pool once `delay` has passed, unless it is
  // cancelled first or the runtime shuts down meanwhile (then it never runs).
  // Returns 0 after shutdown.
  TimerId spawn_after(std::chrono::milliseconds delay, std::function<void()> task);
  // True when the delayed task was still waiting and now never runs.
  bool cancel(TimerId id);

  // Stops taking work, cancels the delayed tasks, drops queued work that has
  // not started (its waiters see the dropped task) and waits for running work
  // to end, which includes an open dialog. Idempotent; a second caller waits
  // for the first. Must not be called from one of the runtime's threads.
  void shutdown();
  bool is_shut_down() const;

 private:
  bool submit_blocking(std::function<void()> work);

  std::mutex shutdown_mutex_;
  std::unique_ptr<detail::Pool> tasks_;
  std::unique_ptr<detail::Pool> blocking_;
  std::unique_ptr<detail::Timer> timer_;
};

// Runs `f` on the blocking pool and waits for it; a task that failed or was
// dropped gives the internal error "Arbeitsthread abgebrochen: {}" (with a new
// correlation id; not logged here).
template <class F>
auto run_blocking(Runtime& runtime, F&& f) -> tl::expected<std::invoke_result_t<std::decay_t<F>&>, AppError> {
  auto joined = runtime.spawn_blocking(std::forward<F>(f)).join();
  if (!joined) return tl::unexpected(new_internal_error("Arbeitsthread abgebrochen: " + joined.error()));
  if constexpr (std::is_void_v<std::invoke_result_t<std::decay_t<F>&>>) {
    return {};
  } else {
    return std::move(*joined);
  }
}

}  // namespace veltro::shell
