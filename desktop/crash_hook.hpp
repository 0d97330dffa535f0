#pragma once

// Logging a crash on the way down: a terminate handler and, on POSIX,
// handlers for the fatal signals, each writing one "Absturz: " line to the
// program's log (logging.hpp) before the previous handler takes over.

#include <exception>
#include <string>

namespace veltro::desktop {

// The crash description of a terminate: the exception's type and message
// when one is in flight, else a note that there was none.
std::string crash_description(std::exception_ptr exception);

// Installs, once per process, a terminate handler that logs "Absturz: "
// and the crash description at error level, flushes the log and then runs
// the previous handler; on POSIX also handlers for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT that write one such line straight to the log file
// (async-signal-safe) before the previous handler takes the signal.
void install_crash_hook();

}  // namespace veltro::desktop
