/*
 * Carries log records from the calling threads to a daily file through one background writer.
 * QueueSink formats a record into a line on the calling thread and pushes it to a bounded
 * LogQueue; the writer thread takes the whole queue at once, hands the lines to the LineWriter and
 * flushes once per batch. DailyLogFile buffers lines, changes files at UTC midnight and prunes old
 * ones. Its descriptor can also be published in an atomic, so that the fatal-signal handler
 * reaches the file without the queue. Releasing the LogGuard drains the queue, joins the thread
 * and closes the file.
 */
#include "logging.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <spdlog/spdlog.h>

#include "crash_hook.hpp"
#include "util/text.hpp"

namespace veltro::desktop {

namespace {

using SysClock = std::chrono::system_clock;

// ---- Calendar arithmetic, free of locale, locks and allocation so the
// signal handler can use it too.

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Built-in division truncates toward zero, which is wrong for times before 1970. For a = -1 and b
// = 86400000000, q is 0 with remainder -1, so the result becomes -1, the day before the epoch.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 to a proleptic Gregorian date (era-based, 400-year cycles).
constexpr CivilDate civil_from_days(std::int64_t z) {
  // Moves the origin to 0000-03-01, so that a counted year starts in March and a leap day falls at
  // its end. For z = 0 this gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day 1,
  // month 1 and, as January belongs to the following year, 1970.
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {m <= 2 ? y + 1 : y, m, d};
}

static_assert(civil_from_days(0).year == 1970 && civil_from_days(0).month == 1 &&
              civil_from_days(0).day == 1);
static_assert(civil_from_days(-1).year == 1969 && civil_from_days(-1).month == 12 &&
              civil_from_days(-1).day == 31);

// Fills from the right and pads with zeros: 7 in width 2 gives "07". Digits beyond `width` are cut
// off on the left. No terminator is written; the returned end lets calls be chained.
char* put_digits(char* out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
// Writes the stamp of `micros` since 1970 into `out` (kLogStampLength bytes).
// Years outside 0..9999 are written modulo 10000; they do not occur in logs.
void put_stamp(char* out, std::int64_t micros) {
  const std::int64_t days = floor_div(micros, kMicrosPerDay);
  // As the day is floored, the rest is never negative: micros = -1 gives day -1 and 86399999999
  // left over, printed as 23:59:59.999999.
  auto in_day = static_cast<std::uint64_t>(micros - days * kMicrosPerDay);
  const CivilDate date = civil_from_days(days);
  // The second modulo lifts a negative remainder before the cast: year -1 becomes 9999 instead of
  // a huge unsigned number.
  const std::uint64_t year = static_cast<std::uint64_t>(((date.year % 10000) + 10000) % 10000);
  const std::uint64_t frac = in_day % 1'000'000;
  in_day /= 1'000'000;
  char* p = put_digits(out, year, 4);
  *p++ = '-';
  p = put_digits(p, date.month, 2);
  *p++ = '-';
  p = put_digits(p, date.day, 2);
  *p++ = 'T';
  p = put_digits(p, in_day / 3600, 2);
  *p++ = ':';
  p = put_digits(p, in_day / 60 % 60, 2);
  *p++ = ':';
  p = put_digits(p, in_day % 60, 2);
  *p++ = '.';
  p = put_digits(p, frac, 6);
  *p = 'Z';
}

std::int64_t micros_of(SysClock::time_point t) {
  return std::chrono::floor<std::chrono::microseconds>(t.time_since_epoch()).count();
}

std::int64_t days_of(SysClock::time_point t) {
  return std::chrono::floor<std::chrono::days>(t.time_since_epoch()).count();
}

// Midnight in UTC, like the dates in the file names. A time exactly at midnight yields the
// following one, so the result lies strictly after `t`.
SysClock::time_point next_midnight_after(SysClock::time_point t) {
  return SysClock::time_point(std::chrono::days(days_of(t) + 1));
}

// Each text is five characters wide, so what follows it lines up from line to line.
std::string_view level_text(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return " INFO";
    case spdlog::level::warn:
      return " WARN";
    default:
      return "ERROR";  // err and critical: the log knows three levels above debug
  }
}

// "YYYY-MM-DD" with plausible month and day.
bool is_date_text(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  const int month = (s[5] - '0') * 10 + (s[6] - '0');
  const int day = (s[8] - '0') * 10 + (s[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The date part of a daily log file's name, or empty when it is not one.
std::string_view log_file_date(std::string_view name) {
  const std::size_t head = kLogFilePrefix.size() + 1;
  const std::size_t tail = kLogFileSuffix.size() + 1;
  // The exact length is checked first, so the fixed offsets below stay inside `name`. The result
  // is a view into `name` and must not outlive it.
  if (name.size() != head + 10 + tail) return {};
  if (name.substr(0, kLogFilePrefix.size()) != kLogFilePrefix || name[kLogFilePrefix.size()] != '.')
    return {};
  if (name[head + 10] != '.' || name.substr(head + 11) != kLogFileSuffix) return {};
  const std::string_view date = name.substr(head, 10);
  return is_date_text(date) ? date : std::string_view{};
}

OsError last_os_error() { return OsError::last_errno(); }

int open_append(const std::filesystem::path& path) {
#ifdef _WIN32
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
#else
  // Append mode continues the day's file after a restart, and close-on-exec keeps the descriptor
  // out of programs this process starts.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
#endif
}

void close_fd(int fd) {
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

// Writes all bytes, repeating partial and interrupted writes; gives up on
// any other failure (the log has nobody to report to).
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
#ifdef _WIN32
    // _write counts in unsigned but returns int, so one call is capped at 1 GiB and the loop does
    // the rest.
    const int n = ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 30)));
#else
    const ssize_t n = ::write(fd, data, size);
#endif
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The descriptor the fatal-signal handler writes to; -1 when there is none.
std::atomic<int> g_crash_fd{-1};

}  // namespace

// ---- For the fatal-signal handler

void put_log_stamp(char* out, std::int64_t micros) { put_stamp(out, micros); }

// Takes no lock and allocates nothing, because a signal may interrupt a thread that holds one of
// the log's mutexes.
void write_to_published_log_file(const char* data, std::size_t size) {
  const int fd = g_crash_fd.load();
  if (fd >= 0) write_all(fd, data, size);
}

// ---- File names and pruning

std::string log_file_name(SysClock::time_point t) {
  const CivilDate date = civil_from_days(days_of(t));
  char buf[16];
  char* p = put_digits(buf, static_cast<std::uint64_t>(((date.year % 10000) + 10000) % 10000), 4);
  *p++ = '-';
  p = put_digits(p, date.month, 2);
  *p++ = '-';
  p = put_digits(p, date.day, 2);
  std::string name;
  // The 12 covers the ten date characters and the two dots.
  name.reserve(kLogFilePrefix.size() + 12 + kLogFileSuffix.size());
  name.append(kLogFilePrefix).append(".").append(buf, p).append(".").append(kLogFileSuffix);
  return name;
}

// The file about to be opened counts towards `keep` and is never removed: keep = 7 leaves at most
// six others, and 0 acts like 1. Files whose names do not fit the daily pattern are left alone,
// and a failed listing or removal is ignored.
void prune_log_files(const std::filesystem::path& folder, std::string_view opening_name, std::size_t keep) {
  struct Old {
    std::string date;
    std::filesystem::path path;
  };
  std::vector<Old> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name == opening_name) continue;
    const std::string_view date = log_file_date(name);
    if (date.empty()) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    // `date` points into the loop's local `name`, so it is copied before that string goes away.
    files.push_back({std::string(date), it->path()});
  }
  const std::size_t others = keep > 0 ? keep - 1 : 0;
  if (files.size() <= others) return;
  // Newest first; the names carry the date, so that is also their age.
  std::sort(files.begin(), files.end(), [](const Old& a, const Old& b) { return a.date > b.date; });
  for (std::size_t i = others; i < files.size(); ++i) {
    std::error_code remove_ec;
    std::filesystem::remove(files[i].path, remove_ec);
  }
}

// ---- Daily file

DailyLogFile::DailyLogFile(std::filesystem::path folder, LogClock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {
  // Calling an empty std::function would throw, so an empty clock is replaced by the system clock
  // here.
  if (!clock_) clock_ = [] { return SysClock::now(); };
}

tl::expected<std::unique_ptr<DailyLogFile>, IoError> DailyLogFile::open(std::filesystem::path folder,
                                                                        LogClock clock) {
  std::unique_ptr<DailyLogFile> file(new DailyLogFile(std::move(folder), std::move(clock)));
  if (auto opened = file->open_for(file->clock_()); !opened) return tl::unexpected(std::move(opened.error()));
  return file;
}

// Opens the new file before letting go of the old one. On failure fd_, path_ and next_rotation_
// keep their values, so logging can continue in the old file.
tl::expected<void, IoError> DailyLogFile::open_for(SysClock::time_point now) {
  const std::string name = log_file_name(now);
  prune_log_files(folder_, name);
  std::filesystem::path path = folder_ / name;
  const int fd = open_append(path);
  if (fd < 0) return tl::unexpected(IoError{IoOp::Write, std::move(path), last_os_error()});

  int old = -1;
  {
    std::lock_guard lock(fd_mutex_);
    old = fd_;
    fd_ = fd;
    path_ = std::move(path);
    if (publishing_) g_crash_fd.store(fd);
  }
  // Closed last: if the descriptor is published, g_crash_fd already names the new file by now.
  if (old >= 0) close_fd(old);
  next_rotation_ = next_midnight_after(now);
  return {};
}

DailyLogFile::~DailyLogFile() {
  write_pending();
  std::lock_guard lock(fd_mutex_);
  if (publishing_) {
    int expected = fd_;
    // Clears the published descriptor only while it is still this file's; another DailyLogFile
    // that has published since keeps its own. This must come before the close.
    g_crash_fd.compare_exchange_strong(expected, -1);
  }
  if (fd_ >= 0) close_fd(fd_);
}

void DailyLogFile::write(std::string_view line) {
  const auto now = clock_();
  if (now >= next_rotation_ && now >= retry_at_) {
    // What belongs to the old day goes into the old file.
    write_pending();
    // After a failed change next_rotation_ stays in the past, so without this pause each line
    // would try again. A failure at 00:00:05 is retried with the first line from 00:01:05 on;
    // until then lines go to the old file.
    if (!open_for(now)) retry_at_ = now + std::chrono::minutes(1);
  }
  pending_.append(line);
}

void DailyLogFile::flush() { write_pending(); }

void DailyLogFile::write_pending() {
  if (pending_.empty()) return;
  if (fd_ >= 0) write_all(fd_, pending_.data(), pending_.size());
  // Cleared even when the write failed, so a full disk costs lines but does not make the buffer
  // grow.
  pending_.clear();
}

std::filesystem::path DailyLogFile::current_path() const {
  std::lock_guard lock(fd_mutex_);
  return path_;
}

void DailyLogFile::publish_for_crash_handler() {
  std::lock_guard lock(fd_mutex_);
  // The flag stays set, so open_for stores the descriptor of each later file as well.
  publishing_ = true;
  g_crash_fd.store(fd_);
}

// ---- Queue and writer thread

namespace detail {

// Bounded queue between the logging threads and one writer thread. `mutex` guards `pending`, the
// two counters and the flags; `out` is used without it, since it belongs to the writer thread
// until stop() has joined that thread.
struct LogQueue {
  LogQueue(std::unique_ptr<LineWriter> sink, std::size_t cap) : capacity(cap), out(std::move(sink)) {}
  ~LogQueue() { stop(); }

  void run() {
    std::vector<std::string> batch;
    std::unique_lock lock(mutex);
    writer_id = std::this_thread::get_id();
    for (;;) {
      wake.wait(lock, [&] { return !pending.empty() || stopping; });
      if (pending.empty()) break;  // stopping, and everything is written
      // The swap empties the queue in one step, so the slow file work runs unlocked. Lines taken
      // out no longer count against the capacity: with capacity 100 and a batch of 100 being
      // written, 100 more still fit.
      batch.swap(pending);
      lock.unlock();
      try {
        for (const std::string& line : batch) out->write(line);
        out->flush();
      } catch (...) {
        // A line that cannot be written is lost; the thread goes on.
      }
      // Lines lost to an exception count as done too; otherwise wait_written would wait for a
      // number that is never reached.
      const std::size_t n = batch.size();
      batch.clear();
      lock.lock();
      done += n;
      written.notify_all();
    }
  }

  bool push(std::string line) {
    bool first = false;
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      if (pending.size() >= capacity) {
        // A full queue refuses the new line and keeps the older ones, so the caller never waits
        // for room.
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
      }
      pending.push_back(std::move(line));
      ++accepted;
      first = pending.size() == 1;
    }
    // The writer only sleeps on an empty queue, so only the first line wakes it.
    if (first) wake.notify_one();
    return true;
  }

  bool wait_written(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    // The writer thread would be waiting for its own progress and just sit out the timeout.
    if (writer_id == std::this_thread::get_id()) return false;
    // Fixed on entry, so lines pushed later do not prolong the wait: with accepted = 12 and done =
    // 9 it ends once done reaches 12. It also ends, with true, when the queue has stopped.
    const std::uint64_t target = accepted;
    return written.wait_for(lock, timeout, [&] { return done >= target || stopped; });
  }

  // The order matters: `stopping` shuts out new lines, the join lets the writer finish what is
  // queued, and only then is `out` destroyed, which closes the file. A second call returns at
  // once, even if the first is still joining.
  void stop() {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    out.reset();
    {
      std::lock_guard lock(mutex);
      stopped = true;
    }
    written.notify_all();
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable written;
  std::vector<std::string> pending;
  const std::size_t capacity;
  // Running totals: `accepted` minus `done` is the number of lines queued or being written.
  std::uint64_t accepted = 0;
  std::uint64_t done = 0;
  bool stopping = false;
  bool stopped = false;
  std::thread::id writer_id;
  std::atomic<std::uint64_t> dropped{0};
  std::unique_ptr<LineWriter> out;
  std::thread thread;
};

}  // namespace detail

bool NonBlockingWriter::try_write(std::string line) const { return queue_ && queue_->push(std::move(line)); }

bool NonBlockingWriter::flush_and_wait(std::chrono::milliseconds timeout) const {
  return queue_ && queue_->wait_written(timeout);
}

std::uint64_t NonBlockingWriter::dropped() const {
  return queue_ ? queue_->dropped.load(std::memory_order_relaxed) : 0;
}

LogGuard& LogGuard::operator=(LogGuard&& other) noexcept {
  if (this != &other) {
    // Blocks until this guard's previous queue is written out and its file closed, before the
    // other queue is taken over.
    release();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

LogGuard::~LogGuard() { release(); }

void LogGuard::release() {
  if (!queue_) return;
  // Stopped explicitly, because NonBlockingWriter copies share the queue and may keep it alive
  // long after the guard; their writes then return false.
  queue_->stop();
  queue_.reset();
}

std::uint64_t LogGuard::dropped() const {
  return queue_ ? queue_->dropped.load(std::memory_order_relaxed) : 0;
}

WriterParts start_non_blocking(std::unique_ptr<LineWriter> out, std::size_t capacity) {
  auto queue = std::make_shared<detail::LogQueue>(std::move(out), capacity);
  // The thread gets a raw pointer: a shared one would keep the queue alive from inside, and its
  // destructor could not end the thread. The thread starts only after the queue is fully
  // constructed.
  queue->thread = std::thread([q = queue.get()] { q->run(); });
  return WriterParts{NonBlockingWriter(queue), LogGuard(queue)};
}

// ---- Line layout

namespace {

void append(spdlog::memory_buf_t& dest, std::string_view text) {
  dest.append(text.data(), text.data() + text.size());
}

}  // namespace

// Maps a source path to a module name: "core/util/fs.cpp" gives "veltro::util::fs", and
// "/src/desktop/gtk/window_state.cpp" gives "veltro::desktop::gtk::window_state". A path under
// neither root is reduced to its file name without the extension.
std::string module_path_of(std::string_view source_file) {
  std::string file(source_file);
  std::replace(file.begin(), file.end(), '\\', '/');

  // The later of the two source roots wins, so a checkout inside a folder
  // named "core" still maps correctly.
  auto root_end = [&](std::string_view root) -> std::optional<std::size_t> {
    const std::string marker = "/" + std::string(root) + "/";
    if (const auto at = file.rfind(marker); at != std::string::npos) return at + marker.size();
    if (file.compare(0, root.size() + 1, std::string(root) + "/") == 0) return root.size() + 1;
    return std::nullopt;
  };
  const auto core = root_end("core");
  const auto desktop = root_end("desktop");

  std::string prefix;
  std::size_t start = 0;
  if (core && (!desktop || *core > *desktop)) {
    prefix = "veltro::";
    start = *core;
  } else if (desktop) {
    prefix = "veltro::desktop::";
    start = *desktop;
  } else {
    start = file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1;
  }

  std::string rest = file.substr(start);
  // Only a dot in the last path component starts an extension, and a leading dot of `rest` does
  // not count, so the name cannot become empty.
  if (const auto dot = rest.rfind('.');
      dot != std::string::npos && dot > 0 && rest.find('/', dot) == std::string::npos) {
    rest.resize(dot);
  }
  std::string out = prefix;
  for (char c : rest) {
    if (c == '/') {
      out += "::";
    } else {
      out += c;
    }
  }
  return out;
}

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  char stamp[kLogStampLength];
  put_stamp(stamp, micros_of(msg.time));
  dest.append(stamp, stamp + kLogStampLength);
  dest.push_back(' ');

  append(dest, level_text(msg.level));
  dest.push_back(' ');

  if (msg.source.filename != nullptr && msg.source.filename[0] != '\0') {
    // Call sites pass their __FILE__ literal, so the last one per thread is worth keeping.
    thread_local const char* last_file = nullptr;
    thread_local std::string last_target;
    // Compares addresses, not text. The same name at another address merely costs a new
    // conversion, and being thread-local the cache needs no lock.
    if (msg.source.filename != last_file) {
      last_target = module_path_of(msg.source.filename);
      last_file = msg.source.filename;
    }
    append(dest, last_target);
  } else if (msg.logger_name.size() > 0) {
    append(dest, std::string_view(msg.logger_name.data(), msg.logger_name.size()));
  } else {
    append(dest, kLoggerName);
  }
  dest.push_back(':');
  dest.push_back(' ');

  // Colour codes have no place in a file: an ESC is written out as text.
  const char* p = msg.payload.data();
  const char* end = p + msg.payload.size();
  while (p < end) {
    const void* esc = std::memchr(p, '\x1b', static_cast<std::size_t>(end - p));
    const char* stop = esc ? static_cast<const char*>(esc) : end;
    dest.append(p, stop);
    if (!esc) break;
    append(dest, "\\x1b");
    p = stop + 1;
  }
  dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const { return std::make_unique<LineFormatter>(); }

// ---- Sink and logger

void QueueSink::log(const spdlog::details::log_msg& msg) {
  // Formatted right here, since the message only refers to the caller's text and cannot be queued
  // itself. If the queue is full the line is lost, and the dropped counter is the trace of it.
  spdlog::memory_buf_t buf;
  formatter_.format(msg, buf);
  writer_.try_write(std::string(buf.data(), buf.size()));
}

// Bounded, so a stalled disk holds up the caller for about two seconds at most.
void QueueSink::flush() { writer_.flush_and_wait(std::chrono::seconds(2)); }

// The layout is fixed: patterns and formatters set through spdlog are ignored.
void QueueSink::set_pattern(const std::string&) {}

void QueueSink::set_formatter(std::unique_ptr<spdlog::formatter>) {}

std::shared_ptr<spdlog::logger> make_process_logger(NonBlockingWriter writer) {
  auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::make_shared<QueueSink>(std::move(writer)));
  logger->set_level(spdlog::level::info);
  // With `off` no record triggers a flush by its level, so logging an error does not wait for the
  // writer.
  logger->flush_on(spdlog::level::off);
  // spdlog reports its own failures on stderr by default; the log writes nowhere else.
  logger->set_error_handler([](const std::string&) {});
  return logger;
}

bool process_logger_installed() {
  const auto logger = spdlog::default_logger();
  if (!logger) return false;
  return std::any_of(logger->sinks().begin(), logger->sinks().end(), [](const spdlog::sink_ptr& sink) {
    return dynamic_cast<QueueSink*>(sink.get()) != nullptr;
  });
}

std::optional<LogGuard> install_process_logger(const std::filesystem::path& logs_dir, LogClock clock) {
  auto file = DailyLogFile::open(logs_dir, std::move(clock));
  if (!file) return std::nullopt;
  // Kept because ownership moves into the queue on the next line, while publishing has to wait
  // until this logger is sure to be installed.
  DailyLogFile* raw = file->get();
  WriterParts parts = start_non_blocking(std::move(*file));
  auto logger = make_process_logger(parts.writer);

  // Makes the check and the installation one step, so two simultaneous callers cannot both
  // install. The one that comes second ends its own writer thread and closes its file.
  static std::mutex install_mutex;
  std::lock_guard lock(install_mutex);
  if (process_logger_installed()) {
    parts.guard.release();
    return std::nullopt;
  }
  // The queue owns the file until the guard is released.
  raw->publish_for_crash_handler();
  spdlog::set_default_logger(std::move(logger));
  return std::move(parts.guard);
}

std::optional<LogGuard> start_logging(const std::filesystem::path& logs_dir) {
  auto guard = install_process_logger(logs_dir);
  // The hook is installed only after success, when the log file's descriptor is already published.
  if (guard) install_crash_hook();
  return guard;
}

}  // namespace veltro::desktop
