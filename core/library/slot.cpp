/*
 * Runs refreshes one at a time by numbering the requests, so callers that arrive during a run
 * share the next.
 */
#include "library/slot.hpp"

namespace veltro::library {

void RefreshFlight::run(const std::function<void()>& refresh) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = ++requested_;
  if (running_) {
    done_.wait(lock, [&] { return completed_ >= ticket; });
    return;
  }
  running_ = true;
  while (completed_ < requested_) {
    // Taken before unlocking: if request 2 arrives while the refresh for target 1 runs,
    // `completed_` becomes 1 and the loop goes round again.
    const std::uint64_t target = requested_;
    lock.unlock();
    try {
      refresh();
    } catch (...) {
      // A failed refresh leaves the library as it was, like a failed scan.
    }
    lock.lock();
    completed_ = std::max(completed_, target);
    done_.notify_all();
  }
  running_ = false;
}

std::uint64_t RefreshFlight::requests() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void RefreshFlight::request_again() {
  std::lock_guard lock(mutex_);
  ++requested_;
}

}  // namespace veltro::library
