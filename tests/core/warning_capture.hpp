/*
 * Replaces spdlog's default logger with one that writes into memory for as long as the object
 * lives, and picks the warnings out of the captured lines on request.
 */
#pragma once

// The warning lines of the default logger while a test runs.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace veltro::test {

class WarningCapture {
 public:
  // previous_ is read before the body installs the new logger. The ring keeps the last 64 lines of
  // any level, so older warnings can drop out.
  WarningCapture()
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)), previous_(spdlog::default_logger()) {
    // warnings() depends on this layout: "warning " is eight characters, hence its substr(8).
    sink_->set_pattern("%l %v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("warning-capture", sink_));
  }
  ~WarningCapture() { spdlog::set_default_logger(previous_); }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (auto line : sink_->last_formatted()) {
      if (line.rfind("warning ", 0) != 0) continue;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      out.push_back(line.substr(8));
    }
    return out;
  }

  bool has_warning_starting(std::string_view prefix) const {
    const auto lines = warnings();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace veltro::test
