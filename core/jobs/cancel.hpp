#pragma once

// A cancellation flag shared between a running job's worker and the registry.
// Copies share one state: triggering any copy triggers them all, once and for
// good. Safe to trigger, poll and wait on from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace veltro {

class CancellationToken {
 public:
  // A new, untriggered token.
  CancellationToken() : state_(std::make_shared<State>()) {}

  // Copying makes a clone that shares the state. Moves copy too, so no token
  // is ever left without a state.
  CancellationToken(const CancellationToken&) = default;
  CancellationToken& operator=(const CancellationToken&) = default;

  // Triggers the token and wakes every waiter. Later calls change nothing.
  void cancel() const {
    if (state_->flag.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard lock(state_->mutex);  // no waiter can miss the wake-up
    state_->woken.notify_all();
  }

  bool is_cancelled() const { return state_->flag.load(std::memory_order_acquire); }

  // Waits until the token is triggered or the time is up; true when triggered.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->woken.wait_for(lock, timeout, [this] { return is_cancelled(); });
  }

  // Whether both tokens are clones of one another.
  bool shares_state_with(const CancellationToken& other) const { return state_ == other.state_; }

 private:
  struct State {
    std::atomic<bool> flag{false};
    std::mutex mutex;
    std::condition_variable woken;
  };
  std::shared_ptr<State> state_;
};

}  // namespace veltro
