#include "install/archive_progress.hpp"

#include <mutex>

namespace veltro {

namespace detail {

struct ExtractProgressQueue {
  std::mutex mutex;
  std::vector<ExtractProgress> records;
};

}  // namespace detail

void ExtractProgressSender::push(const ExtractProgress& record) const {
  // Holding the queue for the push keeps it alive even while the receiver
  // goes away on another thread.
  if (auto queue = queue_.lock()) {
    std::lock_guard lock(queue->mutex);
    queue->records.push_back(record);
  }
}

ExtractProgressReceiver::ExtractProgressReceiver() : queue_(std::make_shared<detail::ExtractProgressQueue>()) {}

ExtractProgressReceiver::~ExtractProgressReceiver() = default;

ExtractProgressSender ExtractProgressReceiver::sender() const { return ExtractProgressSender(queue_); }

std::vector<ExtractProgress> ExtractProgressReceiver::drain() {
  std::vector<ExtractProgress> out;
  if (!queue_) return out;  // moved from
  std::lock_guard lock(queue_->mutex);
  out.swap(queue_->records);
  return out;
}

}  // namespace veltro
