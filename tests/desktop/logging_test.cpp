/*
 * Follows a log line from the formatter through a bounded queue and its writer thread into one
 * file per UTC day. FakeClock and GateWriter take the place of the clock and the file where a test
 * needs midnight or a full queue on demand; other tests run the whole chain from logger to disk. A
 * line is on disk for certain only after a flush or the release of the guard, so tests do one of
 * these before reading. The last fixture touches spdlog's default logger, which the whole process
 * shares, and restores it.
 */
#include "logging.hpp"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "core/file_text.hpp"
#include "core/temp_dir.hpp"

namespace veltro::desktop {
namespace {

using test::read_text;
using test::names_in;

using namespace std::chrono;
using TimePoint = system_clock::time_point;

// Builds a time from UTC calendar fields. No time zone is involved, so expected dates hold on any
// machine.
TimePoint at(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0,
             microseconds frac = microseconds(0)) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss) + frac;
}

// A clock the test moves; read by the writer thread.
class FakeClock {
 public:
  // Keeps the time as a raw tick count, because the atomic lets the test move it while another
  // thread reads it.
  explicit FakeClock(TimePoint t)
      : now_(std::make_shared<std::atomic<TimePoint::rep>>(t.time_since_epoch().count())) {}
  void set(TimePoint t) { now_->store(t.time_since_epoch().count()); }
  LogClock fn() const {
    // The function shares ownership of the counter. A log file that holds it sees later calls of
    // set and can still read the time after the FakeClock is gone.
    return [now = now_] { return TimePoint(TimePoint::duration(now->load())); };
  }

 private:
  std::shared_ptr<std::atomic<TimePoint::rep>> now_;
};

// getline drops the line ends and reports no empty line after the last one, so "a\nb\n" gives two
// entries and the size equals the number of log lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- Line layout

struct FormatCase {
  const char* name;
  TimePoint time;
  spdlog::level::level_enum level;
  const char* source_file;  // nullptr: a call without location
  const char* message;
  const char* expected;
};

TEST(LogLineFormat, MatchesTheFixedLayout) {
  // The level is padded on the left to five characters, so " INFO" and "ERROR" take the same
  // width. One microsecond before 1970 has to round down to the previous day; cutting towards zero
  // would give the wrong date. Escape characters are spelled out, but line breaks pass through
  // unchanged.
  const FormatCase cases[] = {
      {"info without location", at(2026, 3, 1, 9, 15, 2, microseconds(123456)), spdlog::level::info, nullptr,
       "Veltro Studio 0.1.0 startet",
       "2026-03-01T09:15:02.123456Z  INFO veltro: Veltro Studio 0.1.0 startet\n"},
      {"warn with a core location", at(2026, 3, 1, 9, 15, 2), spdlog::level::warn,
       "/work/main/core/jobs/registry.cpp", "Auftragsverlauf nicht gespeichert",
       "2026-03-01T09:15:02.000000Z  WARN veltro::jobs::registry: Auftragsverlauf nicht gespeichert\n"},
      {"error with fields", at(1999, 12, 31, 23, 59, 59, microseconds(999999)), spdlog::level::err,
       "desktop/commands/jobs.cpp", "interner Fehler: x correlation_id=abc",
       "1999-12-31T23:59:59.999999Z ERROR veltro::desktop::commands::jobs: interner Fehler: x "
       "correlation_id=abc\n"},
      {"critical reads as error", at(2026, 1, 1), spdlog::level::critical, nullptr, "m",
       "2026-01-01T00:00:00.000000Z ERROR veltro: m\n"},
      {"colour codes are written as text", at(2026, 1, 1), spdlog::level::info, nullptr, "\x1b[31mrot\x1b[0m",
       "2026-01-01T00:00:00.000000Z  INFO veltro: \\x1b[31mrot\\x1b[0m\n"},
      {"line breaks stay", at(2026, 1, 1), spdlog::level::err, nullptr, "Absturz: a:\nb",
       "2026-01-01T00:00:00.000000Z ERROR veltro: Absturz: a:\nb\n"},
      {"before 1970", TimePoint(-microseconds(1)), spdlog::level::info, nullptr, "alt",
       "1969-12-31T23:59:59.999999Z  INFO veltro: alt\n"},
  };
  LineFormatter formatter;
  for (const auto& c : cases) {
    spdlog::source_loc loc;
    // Without a location the module is plain "veltro". The line number and function name given
    // here do not show up in any expected text.
    if (c.source_file) loc = spdlog::source_loc{c.source_file, 12, "f"};
    spdlog::details::log_msg msg(c.time, loc, kLoggerName, c.level, c.message);
    spdlog::memory_buf_t buf;
    formatter.format(msg, buf);
    EXPECT_EQ(std::string(buf.data(), buf.size()), c.expected) << c.name;
  }

  // Sub-microsecond digits are cut, not rounded.
  spdlog::details::log_msg msg(at(2026, 3, 1) + nanoseconds(999), {}, kLoggerName, spdlog::level::info, "x");
  spdlog::memory_buf_t buf;
  // spdlog gives sinks their own clones of a formatter, so a clone has to produce the same layout.
  formatter.clone()->format(msg, buf);
  EXPECT_EQ(std::string(buf.data(), buf.size()), "2026-03-01T00:00:00.000000Z  INFO veltro: x\n");
}

TEST(LogLineFormat, ModulePathOfSourceFiles) {
  // The last "core" or "desktop" folder in the path counts as the root, so
  // "/home/core/checkout/desktop/main.cpp" belongs to desktop. "core" itself is left out of the
  // result while "desktop" stays in it. A path with neither gives just the file name without its
  // extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/work/main/core/jobs/registry.cpp", "veltro::jobs::registry"},
      {"core/util/image.cpp", "veltro::util::image"},
      {"/src/veltro/desktop/logging.cpp", "veltro::desktop::logging"},
      {"/src/veltro/desktop/commands/settings.hpp", "veltro::desktop::commands::settings"},
      {"/home/core/checkout/desktop/main.cpp", "veltro::desktop::main"},
      {"/home/desktop/checkout/core/app/app.cpp", "veltro::app::app"},
      {"C:\\src\\veltro\\core\\state\\state.cpp", "veltro::state::state"},
      {"/usr/include/other.h", "other"},
      {"plain", "plain"},
  };
  for (const auto& [file, expected] : cases) EXPECT_EQ(module_path_of(file), expected) << file;
}

TEST(LogFileName, UsesTheUtcDate) {
  EXPECT_EQ(log_file_name(at(2026, 3, 1, 9)), "veltro-studio.2026-03-01.log");
  // The last microsecond of a day still belongs to it; the name changes exactly at midnight.
  EXPECT_EQ(log_file_name(at(2026, 3, 1, 23, 59, 59, microseconds(999999))), "veltro-studio.2026-03-01.log");
  EXPECT_EQ(log_file_name(at(2026, 3, 2)), "veltro-studio.2026-03-02.log");
  EXPECT_EQ(log_file_name(at(2024, 2, 29, 12)), "veltro-studio.2024-02-29.log");
}

// ---- Daily files

struct PruneCase {
  const char* name;
  std::vector<std::string> files;    // present before the open
  std::vector<std::string> folders;  // folders present before the open
  std::set<std::string> expected;    // entries after opening 2026-03-01
};

// Spells the name out without log_file_name, so a mistake there cannot slip into the expected
// names as well.
std::string day_file(const char* date) { return std::string("veltro-studio.") + date + ".log"; }

TEST(DailyLogFile, OpeningKeepsAtMostSevenFiles) {
  const std::vector<std::string> week = {
      day_file("2026-02-22"), day_file("2026-02-23"), day_file("2026-02-24"), day_file("2026-02-25"),
      day_file("2026-02-26"), day_file("2026-02-27"), day_file("2026-02-28")};
  // Drops the n oldest files of the week and adds today's, relying on week being sorted by date.
  // With n = 1 six older files and today's remain, which is the limit of seven; with n = 4 three
  // older ones and today's.
  auto without_oldest = [&](std::size_t n) {
    std::set<std::string> s(week.begin() + static_cast<long>(n), week.end());
    s.insert(day_file("2026-03-01"));
    return s;
  };
  // Today's file counts towards the seven. In the case with other names, eight older log files and
  // today's make nine, so 2026-01-01 and 2026-02-22 both go. A name with month 13 is no valid date
  // and is left alone like the foreign names.
  const PruneCase cases[] = {
      {"seven older: the oldest goes", week, {}, without_oldest(1)},
      {"three older: none goes", {week[4], week[5], week[6]}, {}, without_oldest(4)},
      {"today's file exists: it is reused and counts",
       [&] {
         auto v = week;
         v.push_back(day_file("2026-03-01"));
         return v;
       }(),
       {},
       without_oldest(1)},
      {"other names are not ours",
       {week[0], week[1], week[2], week[3], week[4], week[5], week[6], day_file("2026-01-01"), "notes.txt",
        "veltro-studio.kaputt.log", "veltro-studio.2026-01-02.txt", "andere.2026-01-03.log",
        "veltro-studio.2026-13-01.log"},
       {},
       [&] {
         auto s = without_oldest(1);
         s.insert({"notes.txt", "veltro-studio.kaputt.log", "veltro-studio.2026-01-02.txt",
                   "andere.2026-01-03.log", "veltro-studio.2026-13-01.log"});
         return s;
       }()},
      {"folders with a log name stay and do not count",
       week,
       {day_file("2020-01-01")},
       [&] {
         auto s = without_oldest(1);
         s.insert(day_file("2020-01-01"));
         return s;
       }()},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // log is opened.
    for (const auto& f : c.files) std::ofstream(dir.path() / f) << "alt\n";
    for (const auto& f : c.folders) std::filesystem::create_directory(dir.path() / f);

    FakeClock clock(at(2026, 3, 1, 8));
    auto file = DailyLogFile::open(dir.path(), clock.fn());
    ASSERT_TRUE(file) << c.name;
    EXPECT_EQ((*file)->current_path(), dir.path() / day_file("2026-03-01")) << c.name;
    EXPECT_EQ(names_in(dir.path()), c.expected) << c.name;
  }
}

TEST(DailyLogFile, AppendsToAnExistingFileOfTheDay) {
  test::TempDir dir;
  std::ofstream(dir.path() / day_file("2026-03-01")) << "vorher\n";
  FakeClock clock(at(2026, 3, 1, 8));
  {
    auto file = DailyLogFile::open(dir.path(), clock.fn());
    ASSERT_TRUE(file);
    (*file)->write("danach\n");
  }  // closing writes what is left
  EXPECT_EQ(read_text(dir.path() / day_file("2026-03-01")), "vorher\ndanach\n");
}

TEST(DailyLogFile, RotatesAtMidnightUtcAndPrunesAgain) {
  test::TempDir dir;
  // Six older files and today's make exactly seven, so opening removes nothing and only the
  // rotation has to prune.
  for (const char* d : {"2026-02-23", "2026-02-24", "2026-02-25", "2026-02-26", "2026-02-27", "2026-02-28"}) {
    std::ofstream(dir.path() / day_file(d)) << "alt\n";
  }
  FakeClock clock(at(2026, 3, 1, 23, 30));
  auto opened = DailyLogFile::open(dir.path(), clock.fn());
  ASSERT_TRUE(opened);
  // A reference into opened, which must therefore live until the last use of file.
  auto& file = **opened;
  EXPECT_EQ(names_in(dir.path()).size(), 7u);

  file.write("a\n");
  clock.set(at(2026, 3, 1, 23, 59, 59, microseconds(999999)));
  file.write("b\n");
  // Midnight itself already belongs to the new day, so "c" is the first line of the second file.
  clock.set(at(2026, 3, 2));
  file.write("c\n");
  clock.set(at(2026, 3, 2, 0, 0, 1));
  file.write("d\n");
  file.flush();

  EXPECT_EQ(read_text(dir.path() / day_file("2026-03-01")), "a\nb\n");
  EXPECT_EQ(read_text(dir.path() / day_file("2026-03-02")), "c\nd\n");
  EXPECT_EQ(file.current_path(), dir.path() / day_file("2026-03-02"));
  const auto names = names_in(dir.path());
  // The new day's file would be the eighth, so the oldest one had to go.
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(names.count(day_file("2026-02-23")), 0u);
}

TEST(DailyLogFile, KeepsTheOldFileWhenTheNextCannotBeOpened) {
  test::TempDir dir;
  FakeClock clock(at(2026, 3, 1, 23));
  auto opened = DailyLogFile::open(dir.path(), clock.fn());
  ASSERT_TRUE(opened);
  auto& file = **opened;
  // A folder in the way of the next day's file.
  std::filesystem::create_directory(dir.path() / day_file("2026-03-02"));
  clock.set(at(2026, 3, 2, 0, 0, 10));
  // The clock already says March 2, but a failed switch must not lose the line, so it lands in the
  // file that is still open.
  file.write("noch alt\n");
  file.flush();
  EXPECT_EQ(read_text(dir.path() / day_file("2026-03-01")), "noch alt\n");

  // A minute later the switch is tried again.
  std::filesystem::remove(dir.path() / day_file("2026-03-02"));
  clock.set(at(2026, 3, 2, 0, 1, 10));
  file.write("neu\n");
  file.flush();
  EXPECT_EQ(read_text(dir.path() / day_file("2026-03-02")), "neu\n");
}

TEST(DailyLogFile, OpenFailsWhenTheFolderIsUnusable) {
  test::TempDir dir;
  // A regular file stands where a parent folder is needed, so the log folder cannot be created
  // below it.
  std::ofstream(dir.path() / "datei") << "x";
  auto file = DailyLogFile::open(dir.path() / "datei" / "logs");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().op, IoOp::Write);
}

// ---- Writer thread

// A writer whose first line blocks until the test opens the gate.
struct GateState {
  // Guards all the fields below, which the test and the writer thread share. The test reads lines
  // and flushes without it only after the guard has been released.
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false;
  // Stays true once set, so only writes before that moment block and later lines pass straight
  // through.
  bool open = false;
  std::vector<std::string> lines;
  int flushes = 0;
};

class GateWriter final : public LineWriter {
 public:
  explicit GateWriter(std::shared_ptr<GateState> state) : state_(std::move(state)) {}
  void write(std::string_view line) override {
    std::unique_lock lock(state_->mutex);
    // Stored before blocking, and as a copy, because the view need not outlive the call.
    state_->lines.emplace_back(line);
    state_->entered = true;
    state_->cv.notify_all();
    // Waiting gives up the mutex, which lets the test see entered and set open. The condition also
    // covers a gate opened before the wait begins.
    state_->cv.wait(lock, [&] { return state_->open; });
  }
  void flush() override {
    std::lock_guard lock(state_->mutex);
    ++state_->flushes;
  }

 private:
  // Shared with the test, because the writer itself is handed over and the test needs the recorded
  // lines afterwards.
  std::shared_ptr<GateState> state_;
};

TEST(NonBlockingWriter, FullQueueDropsWithoutWaiting) {
  auto state = std::make_shared<GateState>();
  auto [writer, guard] = start_non_blocking(std::make_unique<GateWriter>(state), 4);

  ASSERT_TRUE(writer.try_write("0\n"));
  {
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->entered; });
  }
  // The writer thread is stuck in line 0: four more fill the queue and the
  // rest are dropped at once instead of waiting.
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(writer.try_write(std::to_string(i) + "\n")) << i;
  for (int i = 5; i <= 9; ++i) EXPECT_FALSE(writer.try_write(std::to_string(i) + "\n")) << i;
  EXPECT_EQ(writer.dropped(), 5u);
  EXPECT_EQ(guard.dropped(), 5u);

  {
    std::lock_guard lock(state->mutex);
    state->open = true;
  }
  state->cv.notify_all();
  guard.release();

  EXPECT_EQ(state->lines, (std::vector<std::string>{"0\n", "1\n", "2\n", "3\n", "4\n"}));
  // Only a lower bound, so the writer is free to flush more often.
  EXPECT_GE(state->flushes, 1);
  // A stopped writer takes nothing and does not count it as dropped.
  EXPECT_FALSE(writer.try_write("spät\n"));
  EXPECT_EQ(writer.dropped(), 5u);
}

TEST(NonBlockingWriter, ReleasingTheGuardWritesEverythingQueued) {
  test::TempDir dir;
  FakeClock clock(at(2026, 3, 1, 12));
  auto file = DailyLogFile::open(dir.path(), clock.fn());
  ASSERT_TRUE(file);
  auto [writer, guard] = start_non_blocking(std::move(*file));
  auto logger = make_process_logger(writer);

  // Several threads log at once; every line arrives whole.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 250; ++i) logger->info("Faden {} Zeile {}", t, i);
    });
  }
  // All threads must finish before the release, because a stopped writer refuses lines and some of
  // the 4 x 250 would be missing.
  for (auto& t : threads) t.join();
  guard.release();

  const auto lines = lines_of(read_text(dir.path() / day_file("2026-03-01")));
  ASSERT_EQ(lines.size(), 1000u);
  // regex_match has to cover the whole line, so two lines run together would fail.
  const std::regex layout(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO veltro: Faden \d Zeile \d+)");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, layout)) << line;
  EXPECT_EQ(writer.dropped(), 0u);
}

TEST(NonBlockingWriter, FlushWaitsForTheDisk) {
  test::TempDir dir;
  auto file = DailyLogFile::open(dir.path());
  ASSERT_TRUE(file);
  // Read before the move, as the file then belongs to the writer.
  const auto path = (*file)->current_path();
  auto [writer, guard] = start_non_blocking(std::move(*file));
  auto logger = make_process_logger(writer);

  logger->warn("vor dem Flush");
  // The guard is still held, so the read below finds the line only because flush does not return
  // before it is written.
  logger->flush();
  EXPECT_NE(read_text(path).find(" WARN veltro: vor dem Flush\n"), std::string::npos);
}

TEST(ProcessLogger, FiltersBelowInfoAndIgnoresPatterns) {
  test::TempDir dir;
  auto file = DailyLogFile::open(dir.path());
  ASSERT_TRUE(file);
  const auto path = (*file)->current_path();
  auto [writer, guard] = start_non_blocking(std::move(*file));
  auto logger = make_process_logger(writer);
  logger->set_pattern("%v");  // the layout is fixed

  logger->trace("spur");
  logger->debug("fehlersuche");
  logger->info("info");
  logger->warn("warnung");
  logger->error("fehler");
  // Passes a location explicitly, which puts the module path of that file in place of the plain
  // "veltro".
  logger->log(spdlog::source_loc{"/x/core/app/app.cpp", 3, "f"}, spdlog::level::warn, "mit Ort");
  guard.release();

  const auto lines = lines_of(read_text(path));
  // Six calls leave four lines: trace and debug are below the threshold.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("  INFO veltro: info"), std::string::npos);
  EXPECT_NE(lines[1].find("  WARN veltro: warnung"), std::string::npos);
  EXPECT_NE(lines[2].find(" ERROR veltro: fehler"), std::string::npos);
  EXPECT_NE(lines[3].find("  WARN veltro::app::app: mit Ort"), std::string::npos);
  EXPECT_EQ(logger->sinks().size(), 1u);
}

// ---- Process-wide installation

class ProcessLoggerInstall : public ::testing::Test {
 protected:
  // The previous default logger comes back in TearDown even when an assertion ends the test early.
  // Each test can therefore start from a state where no logger of ours is installed.
  void SetUp() override { previous_ = spdlog::default_logger(); }
  void TearDown() override { spdlog::set_default_logger(previous_); }

  std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(ProcessLoggerInstall, InstallsOnceAndFeedsSpdlogCalls) {
  ASSERT_FALSE(process_logger_installed());
  test::TempDir first;
  test::TempDir second;

  auto guard = install_process_logger(first.path());
  ASSERT_TRUE(guard);
  EXPECT_TRUE(process_logger_installed());

  // One of ours is there: the second is not installed and its writer stops.
  EXPECT_FALSE(install_process_logger(second.path()));
  EXPECT_TRUE(process_logger_installed());

  spdlog::info("Veltro Studio {} startet", "0.1.0");
  spdlog::debug("nicht im Log");
  // The macro records the source file, unlike the function call above, so this line is logged
  // under the module of this test file.
  SPDLOG_WARN("mit Ort");
  guard->release();

  const auto names = names_in(first.path());
  ASSERT_EQ(names.size(), 1u);
  const auto lines = lines_of(read_text(first.path() / *names.begin()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("  INFO veltro: Veltro Studio 0.1.0 startet"), std::string::npos);
  EXPECT_NE(lines[1].find("  WARN veltro::desktop::logging_test: mit Ort"), std::string::npos) << lines[1];
  // The refused attempt may leave a log file in its folder, but no line may reach it.
  for (const auto& name : names_in(second.path())) EXPECT_EQ(read_text(second.path() / name), "");
}

TEST_F(ProcessLoggerInstall, NoLoggerWithoutALogFile) {
  test::TempDir dir;
  std::ofstream(dir.path() / "datei") << "x";
  // The path given as the log folder is a regular file. Both entry points have to report the
  // failure and leave the default logger as it was.
  EXPECT_FALSE(install_process_logger(dir.path() / "datei"));
  EXPECT_FALSE(start_logging(dir.path() / "datei"));
  EXPECT_FALSE(process_logger_installed());
}

}  // namespace
}  // namespace veltro::desktop
