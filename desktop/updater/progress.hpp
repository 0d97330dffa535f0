#pragma once

// The messages app_update_install sends on its "onEvent" channel, and the
// throttle that keeps a fast download from flooding the page: at most one
// "progress" per 100 ms, everything else at once, nothing queued.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "commands/table.hpp"

namespace veltro::shell {

struct UpdateStarted {
  std::string job_id;  // "contentLength" is always null in this message
  bool operator==(const UpdateStarted&) const = default;
};
struct UpdateDownloadProgress {
  std::uint64_t downloaded_bytes = 0;  // this chunk included
  std::optional<std::uint64_t> content_length;
  bool operator==(const UpdateDownloadProgress&) const = default;
};
struct UpdateInstalling {
  bool operator==(const UpdateInstalling&) const = default;
};
using UpdateProgressEvent = std::variant<UpdateStarted, UpdateDownloadProgress, UpdateInstalling>;

// Compact JSON tagged by "type": {"type":"started","jobId":..,"contentLength":null},
// {"type":"progress","downloadedBytes":..,"contentLength":..}, {"type":"installing"}.
std::string serialize_update_progress(const UpdateProgressEvent& event);

// Sends the message on the channel. A failure is logged at debug level
// ("Fortschritt nicht gesendet: {}") and swallowed.
void send_update_progress(const Channel& channel, const UpdateProgressEvent& event);

// True for every message except "progress".
bool is_not_progress_message(const UpdateProgressEvent& event);

class ProgressThrottle {
 public:
  using Sink = std::function<void(const UpdateProgressEvent&)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::nanoseconds kMinInterval{100'000'000};

  // Sends through send_update_progress on `channel`, which must outlive the throttle.
  explicit ProgressThrottle(const Channel& channel, Clock clock = {});
  // Any sink; the clock defaults to the steady clock.
  explicit ProgressThrottle(Sink sink, Clock clock = {});

  // Sends the message or drops it; true when it was sent.
  bool offer(const UpdateProgressEvent& event);

 private:
  Sink sink_;
  Clock clock_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_sent_;
};

}  // namespace veltro::shell
