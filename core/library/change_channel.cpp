/*
 * A mutex-guarded queue with a condition variable: senders append and wake one receiver, closing
 * wakes them all.
 */
#include "library/change_channel.hpp"

namespace veltro::library {

void ChangeChannel::send(FolderChange change) {
  {
    std::lock_guard lock(mutex_);
    // Changes sent after closing are dropped silently.
    if (closed_) return;
    queue_.push_back(std::move(change));
  }
  ready_.notify_one();
}

void ChangeChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

bool ChangeChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

ChangeChannel::Received ChangeChannel::receive_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [this] { return !queue_.empty() || closed_; })) return TimedOut{};
  // The queue is looked at before the closed flag, so changes queued before closing are still
  // delivered.
  if (queue_.empty()) return Closed{};
  FolderChange change = std::move(queue_.front());
  queue_.pop_front();
  return change;
}

}  // namespace veltro::library
