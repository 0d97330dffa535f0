#pragma once

// The program's log: daily files in the logs folder, written by one thread
// fed through a bounded queue, behind spdlog's default logger, so the rest of
// the program keeps calling spdlog::info/warn/error. A logging call formats
// its line on the calling thread and only enqueues it; it never waits on the
// disk and drops the line when the queue is full.
//
// A line: "2026-03-01T09:15:02.123456Z  WARN veltro::jobs::registry: text".
// The target is the module path of the source file when the call carries its
// location (SPDLOG_INFO, SPDLOG_WARN, SPDLOG_ERROR), else the logger's name
// "veltro". Fields go into the message as name=value.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>
#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro::desktop {

inline constexpr std::string_view kLogFilePrefix = "veltro-studio";
inline constexpr std::string_view kLogFileSuffix = "log";
// Daily files kept, the one being opened included.
inline constexpr std::size_t kLogFilesKept = 7;
inline constexpr std::size_t kLogQueueCapacity = 128'000;
// The name of the process-wide logger and the target of calls without location.
inline constexpr const char* kLoggerName = "veltro";

// The writer's time source; replaceable so tests can cross midnight.
using LogClock = std::function<std::chrono::system_clock::time_point()>;

// "veltro-studio.2026-03-01.log" for the UTC date of `t`.
std::string log_file_name(std::chrono::system_clock::time_point t);

// Deletes the oldest daily files (prefix, date, suffix) in `folder`, leaving
// `keep - 1` besides `opening_name`, so that with it at most `keep` remain.
// Other files are left alone; failures are ignored.
void prune_log_files(const std::filesystem::path& folder, std::string_view opening_name,
                     std::size_t keep = kLogFilesKept);

// Where finished lines go. Only the writer thread calls it.
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  // One whole line, its "\n" included.
  virtual void write(std::string_view line) = 0;
  virtual void flush() = 0;
};

// Appends to the current day's file; at the first line on or after midnight
// UTC it opens the next day's file, pruning old ones first. When the next
// file cannot be opened the old one stays in use and the switch is tried
// again a minute later.
class DailyLogFile final : public LineWriter {
 public:
  // Prunes, then opens (appends to) the file of the clock's current UTC date.
  static tl::expected<std::unique_ptr<DailyLogFile>, IoError> open(std::filesystem::path folder,
                                                                   LogClock clock = {});
  ~DailyLogFile() override;
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;

  // Lines are collected and reach the file at flush() or at a rotation.
  void write(std::string_view line) override;
  void flush() override;

  std::filesystem::path current_path() const;

  // From now on the descriptor of the current file is published for the
  // fatal-signal handler (crash_hook.hpp); withdrawn when closed.
  void publish_for_crash_handler();

 private:
  DailyLogFile(std::filesystem::path folder, LogClock clock);
  tl::expected<void, IoError> open_for(std::chrono::system_clock::time_point now);
  void write_pending();

  std::filesystem::path folder_;
  LogClock clock_;
  mutable std::mutex fd_mutex_;  // guards fd_, path_ and publishing_ against publish calls
  int fd_ = -1;
  std::filesystem::path path_;
  bool publishing_ = false;
  std::chrono::system_clock::time_point next_rotation_;
  std::chrono::system_clock::time_point retry_at_;
  std::string pending_;
};

namespace detail {
struct LogQueue;
}
struct WriterParts;

// The producer side of the writer thread; cheap to copy.
class NonBlockingWriter {
 public:
  // Hands the line to the writer thread; false when it was dropped (queue
  // full or writer stopped). Never waits for the disk.
  bool try_write(std::string line) const;
  // Waits, at most `timeout`, until every line accepted so far is written and
  // flushed. Returns at once on the writer thread itself.
  bool flush_and_wait(std::chrono::milliseconds timeout) const;
  // Lines dropped because the queue was full.
  std::uint64_t dropped() const;

 private:
  friend WriterParts start_non_blocking(std::unique_ptr<LineWriter> out, std::size_t capacity);
  explicit NonBlockingWriter(std::shared_ptr<detail::LogQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<detail::LogQueue> queue_;
};

// Owns the writer thread: releasing it writes every queued line, flushes and
// stops the thread (later lines are dropped). Held until the process ends.
class LogGuard {
 public:
  LogGuard(LogGuard&&) noexcept = default;
  LogGuard& operator=(LogGuard&& other) noexcept;
  LogGuard(const LogGuard&) = delete;
  LogGuard& operator=(const LogGuard&) = delete;
  ~LogGuard();

  void release();
  std::uint64_t dropped() const;

 private:
  friend WriterParts start_non_blocking(std::unique_ptr<LineWriter> out, std::size_t capacity);
  explicit LogGuard(std::shared_ptr<detail::LogQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<detail::LogQueue> queue_;
};

struct WriterParts {
  NonBlockingWriter writer;
  LogGuard guard;
};

// Starts the writer thread over `out` with a queue of `capacity` lines.
WriterParts start_non_blocking(std::unique_ptr<LineWriter> out, std::size_t capacity = kLogQueueCapacity);

// The module path of a source file: ".../core/jobs/registry.cpp" gives
// "veltro::jobs::registry", ".../desktop/logging.cpp" "veltro::desktop::logging",
// any other file its stem.
std::string module_path_of(std::string_view source_file);

// The fixed line layout: UTC time with microseconds and "Z", the level in
// capitals padded to five, the target and a colon, the message; single
// spaces between, "\n" at the end. No colours, thread ids or file names; an
// ESC in the message is written as "\x1b".
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

// spdlog sink that formats on the caller's thread and enqueues the line. The
// layout is fixed: set_pattern and set_formatter are ignored. flush() waits
// (at most two seconds) until the queued lines are on disk.
class QueueSink final : public spdlog::sinks::sink {
 public:
  explicit QueueSink(NonBlockingWriter writer) : writer_(std::move(writer)) {}
  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

  const NonBlockingWriter& writer() const { return writer_; }

 private:
  LineFormatter formatter_;
  NonBlockingWriter writer_;
};

// The program's logger: named kLoggerName, level info and above, the queue
// sink as its only output (nothing goes to stdout or stderr).
std::shared_ptr<spdlog::logger> make_process_logger(NonBlockingWriter writer);

// Whether spdlog's default logger is one of ours.
bool process_logger_installed();

// Opens today's file in `logs_dir` (pruning old ones), starts the writer and
// installs the logger as spdlog's default. None when the file cannot be
// opened, or when one of ours is installed already (the new writer is then
// stopped again). The guard must be kept until the process ends.
std::optional<LogGuard> install_process_logger(const std::filesystem::path& logs_dir, LogClock clock = {});

// For the fatal-signal handler (crash_hook.hpp), which cannot go through
// the queue; both are async-signal-safe (no locks, no allocation).
// A line's time stamp "YYYY-MM-DDTHH:MM:SS.ffffffZ" of `micros` since 1970,
// written into `out` (kLogStampLength bytes).
inline constexpr std::size_t kLogStampLength = 27;
void put_log_stamp(char* out, std::int64_t micros);
// The bytes written whole to the file published with
// DailyLogFile::publish_for_crash_handler; nothing when none is.
void write_to_published_log_file(const char* data, std::size_t size);

// The logging steps of start-up: install_process_logger, and only when that
// installed our logger, install_crash_hook (crash_hook.hpp). Best effort:
// none means the program runs without a log.
std::optional<LogGuard> start_logging(const std::filesystem::path& logs_dir);

}  // namespace veltro::desktop
