#include "crash_hook.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <typeinfo>

#ifndef _WIN32
#include <time.h>
#endif

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include <spdlog/spdlog.h>

#include "logging.hpp"

namespace veltro::desktop {

namespace {

std::terminate_handler g_previous_terminate = nullptr;
// Set by the first crash that is logged, so an abort() after a terminate
// does not log the same crash again.
std::atomic<bool> g_crash_logged{false};
// Crash lines are filed under the log's own target, where a reader of the
// log looks for them.
constexpr const char* kCrashLineSource = "desktop/logging.cpp";
// The target of the crash line, fixed before any handler is installed.
char g_crash_target[128] = "veltro";

#if defined(__GNUG__)
std::string demangle(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && plain) ? plain : name;
  std::free(plain);
  return out;
}
#endif

std::string current_exception_type() {
#if defined(__GNUG__)
  if (const std::type_info* type = abi::__cxa_current_exception_type()) return demangle(type->name());
#endif
  return "unbekannten Typs";
}

// The one crash line of the process, through the logger; the process ends
// right after, so the queued lines must reach the file first.
template <typename Describe>
void log_crash_line(Describe describe) {
  if (g_crash_logged.exchange(true)) return;
  try {
    spdlog::logger* logger = spdlog::default_logger_raw();
    if (logger && logger->should_log(spdlog::level::err)) {
      logger->log(spdlog::source_loc{kCrashLineSource, __LINE__, ""}, spdlog::level::err, "Absturz: {}", describe());
      logger->flush();
    }
  } catch (...) {
  }
}

[[noreturn]] void on_terminate() {
  log_crash_line([] { return crash_description(std::current_exception()); });
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

#ifndef _WIN32

// SIGTRAP: GLib ends the process with a breakpoint after a fatal message.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
struct sigaction g_previous_actions[std::size(kFatalSignals)];

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    case SIGTRAP:
      return "SIGTRAP";
    default:
      return "?";
  }
}

char* put_text(char* p, char* end, const char* text) {
  while (*text && p < end) *p++ = *text++;
  return p;
}

// A fault re-occurs on return and reaches the previous handler with its own
// details; a sent signal, an abort and a breakpoint (which the kernel resumes
// after, into a caller that does not expect to go on) are raised again.
bool raised_again(int sig, const siginfo_t* info) {
  return sig == SIGABRT || sig == SIGTRAP || info == nullptr || info->si_code <= 0;
}

// Only async-signal-safe work: clock_gettime, arithmetic, write.
void write_signal_line(int sig, const siginfo_t* info) {
  char line[320];
  char* end = line + sizeof line - 1;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  put_log_stamp(line, static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000);
  char* p = line + kLogStampLength;
  p = put_text(p, end, " ERROR ");
  p = put_text(p, end, g_crash_target);
  p = put_text(p, end, ": Absturz: Signal ");
  p = put_text(p, end, signal_name(sig));
  if (!raised_again(sig, info)) {
    p = put_text(p, end, " bei Adresse 0x");
    auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    char hex[2 * sizeof addr];
    int n = 0;
    do {
      hex[n++] = "0123456789abcdef"[addr & 0xF];
      addr >>= 4;
    } while (addr != 0 && n < static_cast<int>(sizeof hex));
    while (n > 0 && p < end) *p++ = hex[--n];
  }
  *p++ = '\n';
  write_to_published_log_file(line, static_cast<std::size_t>(p - line));
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (!g_crash_logged.exchange(true)) write_signal_line(sig, info);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == sig) ::sigaction(sig, &g_previous_actions[i], nullptr);
  }
  if (raised_again(sig, info)) ::raise(sig);
  errno = saved_errno;
}

void install_signal_handlers() {
  // A stack overflow leaves no stack for the handler; give this thread a spare one.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    static char spare[64 * 1024];
    stack_t alt{};
    alt.ss_sp = spare;
    alt.ss_size = sizeof spare;
    ::sigaltstack(&alt, nullptr);
  }
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
  }
}

#endif

}  // namespace

std::string crash_description(std::exception_ptr exception) {
  if (!exception) return "std::terminate ohne Ausnahme";
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return "unbehandelte Ausnahme " + current_exception_type() + ":\n" + e.what();
  } catch (...) {
    return "unbehandelte Ausnahme " + current_exception_type();
  }
}

std::string fatal_message_description(std::string_view domain, std::string_view message) {
  std::string out = "schwerer Fehler im Bereich ";
  out += domain.empty() ? std::string_view("(ohne Bereich)") : domain;
  out += ": ";
  out += message;
  return out;
}

void log_fatal_message(std::string_view domain, std::string_view message) {
  log_crash_line([&] { return fatal_message_description(domain, message); });
}

void install_crash_hook() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string target = module_path_of(kCrashLineSource);
    const std::size_t n = std::min(target.size(), sizeof g_crash_target - 1);
    std::memcpy(g_crash_target, target.data(), n);
    g_crash_target[n] = '\0';
    g_previous_terminate = std::set_terminate(on_terminate);
#ifndef _WIN32
    install_signal_handlers();
#endif
  });
}

}  // namespace veltro::desktop
