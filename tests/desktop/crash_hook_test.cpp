/*
 * Checks the text a crash is described with, and then that real crashes reach the log. Each crash
 * runs in a child process that starts logging in a temp folder and dies; the parent reads that
 * folder afterwards. The hook must write its line and still let the previous handler report on
 * stderr.
 */
#include "crash_hook.hpp"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "desktop/crash_line_check.hpp"
#include "logging.hpp"

namespace veltro::desktop {
namespace {

TEST(CrashDescription, NamesTheException) {
  EXPECT_EQ(crash_description(nullptr), "std::terminate ohne Ausnahme");
  EXPECT_EQ(crash_description(std::make_exception_ptr(std::runtime_error("kaputt"))),
            "unbehandelte Ausnahme std::runtime_error:\nkaputt");
  EXPECT_EQ(crash_description(std::make_exception_ptr(42)), "unbehandelte Ausnahme int");
}

struct CrashCase {
  const char* name;
  void (*crash)();
  // A regular expression; an empty one matches whatever stderr holds.
  const char* stderr_pattern;  // what the previous handler still reports
  const char* log_pattern;     // the message part of the error line
};

[[noreturn]] void terminate_with_exception() {
  try {
    throw std::runtime_error("kaputt");
  } catch (...) {
    // Called inside the handler, so the exception is still the current one and can be named.
    std::terminate();
  }
}

void throw_on_other_thread() {
  // An exception that leaves a thread's function ends in std::terminate on that thread; join()
  // does not pass it on.
  std::thread([] { throw std::logic_error("im Faden"); }).join();
}

void raise_segv() { std::raise(SIGSEGV); }
void raise_ill() { std::raise(SIGILL); }
void raise_trap() { std::raise(SIGTRAP); }
[[noreturn]] void call_abort() { std::abort(); }

TEST(CrashHookDeathTest, LogsTheCrashBeforeThePreviousHandler) {
  const CrashCase cases[] = {
      {"terminate with exception", &terminate_with_exception, "what\\(\\): +kaputt",
       "Absturz: unbehandelte Ausnahme std::runtime_error:\nkaputt\n"},
      {"exception on another thread", &throw_on_other_thread, "what\\(\\): +im Faden",
       "Absturz: unbehandelte Ausnahme std::logic_error:\nim Faden\n"},
      {"SIGSEGV", &raise_segv, "", "Absturz: Signal SIGSEGV\n"},
      {"SIGILL", &raise_ill, "", "Absturz: Signal SIGILL\n"},
      {"SIGTRAP", &raise_trap, "", "Absturz: Signal SIGTRAP\n"},
      {"abort", &call_abort, "", "Absturz: Signal SIGABRT\n"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, as the check expects exactly one log file. If logging fails to
    // start, exit code 3 still counts as a death, but the check then finds no crash line.
    test::TempDir dir;
    EXPECT_DEATH(
        {
          auto guard = start_logging(dir.path());
          if (!guard) std::_Exit(3);
          c.crash();
        },
        c.stderr_pattern)
        << c.name;

    test::expect_one_crash_line_at_end(dir.path(), c.log_pattern, c.name);
  }
}

}  // namespace
}  // namespace veltro::desktop
