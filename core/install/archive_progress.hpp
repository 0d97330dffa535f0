#pragma once

// The progress of one extraction travels from the blocking thread that
// unpacks to the pipeline that forwards it, through an unbounded first-in
// first-out queue: a push never waits for the reader, and once the receiving
// side is gone every push is dropped without error.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace veltro {

struct ExtractProgress {
  std::optional<std::uint64_t> entries_total;  // known for zip and 7z, not for tar
  std::uint64_t entries_done = 0;
  std::uint64_t bytes_written = 0;

  bool operator==(const ExtractProgress&) const = default;
};

namespace detail {
struct ExtractProgressQueue;
}

// The pushing side; copies push into the same queue. A default-made sender
// belongs to no queue and drops everything.
class ExtractProgressSender {
 public:
  ExtractProgressSender() = default;

  void push(const ExtractProgress& record) const;

 private:
  friend class ExtractProgressReceiver;
  explicit ExtractProgressSender(std::weak_ptr<detail::ExtractProgressQueue> queue) : queue_(std::move(queue)) {}

  std::weak_ptr<detail::ExtractProgressQueue> queue_;
};

// The reading side; the queue lives as long as this does.
class ExtractProgressReceiver {
 public:
  ExtractProgressReceiver();
  ExtractProgressReceiver(ExtractProgressReceiver&&) noexcept = default;
  ExtractProgressReceiver& operator=(ExtractProgressReceiver&&) noexcept = default;
  ExtractProgressReceiver(const ExtractProgressReceiver&) = delete;
  ExtractProgressReceiver& operator=(const ExtractProgressReceiver&) = delete;
  ~ExtractProgressReceiver();

  ExtractProgressSender sender() const;

  // Everything pushed since the last drain, oldest first.
  std::vector<ExtractProgress> drain();

 private:
  std::shared_ptr<detail::ExtractProgressQueue> queue_;
};

}  // namespace veltro
