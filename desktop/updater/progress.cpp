/*
 * Turns update events into compact JSON for the page's channel and thins out the progress reports
 * of a download. An event enters through offer, which either drops it or hands it to the sink;
 * with the channel constructor, that sink serializes the event and sends it. The throttle's only
 * changing state is the time of the last accepted progress event, guarded by a mutex.
 */
#include "updater/progress.hpp"

#include <exception>

#include <spdlog/spdlog.h>

#include "json/writer.hpp"
#include "util/overloaded.hpp"

namespace veltro::shell {

namespace {

void optional_number(json::Writer& w, const std::optional<std::uint64_t>& value) {
  if (value) {
    w.number(*value);
  } else {
    w.null();
  }
}

}  // namespace

std::string serialize_update_progress(const UpdateProgressEvent& event) {
  json::Writer w;
  w.begin_object();
  std::visit(Overloaded{
                 [&](const UpdateStarted& e) {
                   w.member("type", "started");
                   w.member("jobId", e.job_id);
                   w.key("contentLength").null();
                 },
                 [&](const UpdateDownloadProgress& e) {
                   w.member("type", "progress");
                   w.member("downloadedBytes", e.downloaded_bytes);
                   w.key("contentLength");
                   optional_number(w, e.content_length);
                 },
                 [&](const UpdateInstalling&) { w.member("type", "installing"); },
             },
             event);
  w.end_object();
  return w.take();
}

// Both handlers are needed to stop everything thrown by serializing or sending, so a lost message
// cannot abort the download that reports it.
void send_update_progress(const Channel& channel, const UpdateProgressEvent& event) {
  try {
    channel.send(serialize_update_progress(event));
  } catch (const std::exception& e) {
    spdlog::debug("Fortschritt nicht gesendet: {}", e.what());
  } catch (...) {
    spdlog::debug("Fortschritt nicht gesendet: {}", "unbekannter Fehler");
  }
}

bool is_not_progress_message(const UpdateProgressEvent& event) {
  return !std::holds_alternative<UpdateDownloadProgress>(event);
}

ProgressThrottle::ProgressThrottle(const Channel& channel, Clock clock)
    : ProgressThrottle(Sink([&channel](const UpdateProgressEvent& e) { send_update_progress(channel, e); }),
                       std::move(clock)) {}

ProgressThrottle::ProgressThrottle(Sink sink, Clock clock)
    : sink_(std::move(sink)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

// Started and installing events skip the clock and leave last_sent_ alone, so they neither wait
// nor delay the next progress event.
bool ProgressThrottle::offer(const UpdateProgressEvent& event) {
  if (is_not_progress_message(event)) {
    sink_(event);
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (last_sent_) {
      // A clock reading before the stored one counts as no time passed.
      const auto elapsed =
          now > *last_sent_ ? now - *last_sent_ : std::chrono::steady_clock::duration::zero();
      // With progress sent at 0 ms, one at 60 ms is dropped and one at exactly 100 ms goes out. A
      // drop leaves last_sent_ unchanged, so steady traffic cannot postpone the next message
      // forever.
      if (elapsed < kMinInterval) return false;
    }
    last_sent_ = now;
  }
  // The lock is released by now, so a slow sink does not block other callers.
  sink_(event);
  return true;
}

}  // namespace veltro::shell
