#pragma once

// Logging a crash on the way down: a terminate handler, a fatal message of
// the window toolkit's log and, on POSIX, handlers for the fatal signals,
// each writing one "Absturz: " line to the program's log (logging.hpp)
// before the previous handler takes over.

#include <exception>
#include <string>
#include <string_view>

namespace veltro::desktop {

// The crash description of a terminate: the exception's type and message
// when one is in flight, else a note that there was none.
std::string crash_description(std::exception_ptr exception);

// The crash description of a fatal log message of a library (GLib and the
// toolkits on it), after which that library ends the process: its log
// domain ("(ohne Bereich)" when it has none) and its text.
std::string fatal_message_description(std::string_view domain, std::string_view message);

// Logs "Absturz: " and that description at error level and flushes the log,
// unless a crash line was logged already; the caller ends the process.
void log_fatal_message(std::string_view domain, std::string_view message);

// Installs, once per process, a terminate handler that logs "Absturz: "
// and the crash description at error level, flushes the log and then runs
// the previous handler; on POSIX also handlers for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT and SIGTRAP that write one such line straight to the log file
// (async-signal-safe) before the previous handler takes the signal.
void install_crash_hook();

}  // namespace veltro::desktop
