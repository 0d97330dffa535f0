#pragma once

// Shared helpers of the job tests: an event sink that records, clocks that
// only move when told, a log capture and sample records.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "events/events.hpp"
#include "jobs/registry.hpp"
#include "util/time.hpp"

namespace veltro::test {

// Keeps every event; `on_event` runs inside the sink (to call back into the
// registry the way the shell may).
class RecordingSink {
 public:
  EventSink sink() {
    return make_event_sink([this](AppEvent event) {
      if (on_event) on_event(event);
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    });
  }

  std::vector<JobsChanged> jobs_events() const {
    std::lock_guard lock(mutex_);
    std::vector<JobsChanged> out;
    for (const auto& event : events_) out.push_back(std::get<JobsChanged>(event));
    return out;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  JobsChanged last() const {
    std::lock_guard lock(mutex_);
    return std::get<JobsChanged>(events_.back());
  }

  std::function<void(const AppEvent&)> on_event;

 private:
  mutable std::mutex mutex_;
  std::vector<AppEvent> events_;
};

// Both clocks stand still until a test moves them.
struct FakeClocks {
  std::chrono::steady_clock::time_point monotonic{std::chrono::hours(1)};
  UtcTime system = *parse_rfc3339("2024-05-02T12:00:00Z");

  JobClocks clocks() {
    return JobClocks{[this] { return monotonic; }, [this] { return system; }};
  }
};

// Swaps the default logger for a ring buffer while it lives.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
    sink_->set_pattern("%l %v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Formatted lines without their line feed.
  std::vector<std::string> lines() const {
    auto lines = sink_->last_formatted();
    for (auto& line : lines) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    }
    return lines;
  }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

inline JobInfo sample_info(std::string id = "j1") {
  JobInfo info;
  info.id = std::move(id);
  info.kind = JobKind::Install;
  info.subject = "Blender";
  info.started_at = "2024-05-02T11:00:00Z";
  info.cancellable = true;
  return info;
}

inline JobRecord sample_record(std::string id, std::string finished_at) {
  JobRecord record;
  record.info = sample_info(std::move(id));
  record.info.progress = 1.0;
  record.finished_at = std::move(finished_at);
  record.outcome = JobOutcome::Succeeded;
  record.result.v = JobResult::Installation{"inst-1"};
  return record;
}

inline FileHandleInfo sample_handle() {
  return FileHandleInfo{"h1",         "druck.pdf",       "~/Dokumente/druck.pdf", 2048, "application/pdf",
                        std::nullopt, FileSource::Export};
}

}  // namespace veltro::test
