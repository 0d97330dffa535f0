/*
 * Runs an operation again and again in a forked child under ptrace, sending SIGKILL on entry to a
 * later write call each time. The outer loop restores the starting state, asks for one traced run
 * and lets the caller inspect the disk, until a run ends without a kill. Where tracing is not
 * available, stubs report that and run no callback.
 */
#include "core/crash/kill_points.hpp"

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#if defined(__linux__) && defined(__x86_64__)
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#define VELTRO_KILL_POINTS 1
#endif

namespace veltro::test {

#ifdef VELTRO_KILL_POINTS

namespace {

// Opening counts only when it can create or change the file.
bool opens_for_writing(unsigned long long flags) {
  // O_RDONLY is zero, so a plain read, even with O_CLOEXEC, leaves no bit of this mask set.
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// Must be called at a system call's entry, where orig_rax holds the call number. The flags are the
// second argument of open (rsi) but the third of openat (rdx).
bool is_write_step(const user_regs_struct& regs) {
  const auto number = static_cast<long>(regs.orig_rax);
  if (number == SYS_open) return opens_for_writing(regs.rsi);
  if (number == SYS_openat) return opens_for_writing(regs.rdx);
  switch (number) {
    case SYS_creat:
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_sync_file_range:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_rmdir:
    case SYS_mkdir:
    case SYS_mkdirat:
    case SYS_truncate:
    case SYS_ftruncate:
    case SYS_link:
    case SYS_linkat:
    case SYS_symlink:
    case SYS_symlinkat:
    case SYS_copy_file_range:
    case SYS_fallocate:
      return true;
    default:
      return false;
  }
}

// One run: true when the child was killed at `point`, false when it finished.
bool run_until(const std::function<void()>& operation, std::size_t point, std::size_t& steps_seen) {
  // The child works on a copy of memory, so the parent sees the operation's effects only through
  // the disk.
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    // Reached once the parent resumes the stopped child, after the trace options are set. The
    // operation must write from this thread, since no option here follows threads or processes it
    // starts.
    operation();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  steps_seen = 0;
  // Each system call stops the child twice, on entry and on exit. Only entries are examined, so a
  // call is not counted twice.
  bool entering = true;
  while (true) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    if (::waitpid(child, &status, 0) < 0) return false;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation itself failed";
      return false;
    }
    // Other stops, such as signals, must not flip the entry flag, or entries and exits would be
    // confused from then on.
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    if (entering) {
      user_regs_struct regs{};
      ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
      if (is_write_step(regs)) {
        // Compared before counting: with point 2, the first two write calls raise the count to 2
        // and the third is the one killed.
        if (steps_seen == point) {
          ::kill(child, SIGKILL);
          ::waitpid(child, &status, 0);
          return true;
        }
        ++steps_seen;
      }
    }
    entering = !entering;
  }
}

}  // namespace

bool kill_points_supported() { return true; }

std::size_t for_each_kill_point(const std::function<void()>& prepare, const std::function<void()>& operation,
                                const std::function<void(const KillPoint&)>& after_kill) {
  for (std::size_t point = 0;; ++point) {
    prepare();
    std::size_t steps = 0;
    const bool killed = run_until(operation, point, steps);
    after_kill(KillPoint{point, !killed});
    // With three write steps, points 0 to 2 are killed and point 3 finishes, returning 3. A fatal
    // assertion in a callback ends the loop early.
    if (!killed || ::testing::Test::HasFatalFailure()) return steps;
  }
}

#else

bool kill_points_supported() { return false; }

std::size_t for_each_kill_point(const std::function<void()>&, const std::function<void()>&,
                                const std::function<void(const KillPoint&)>&) {
  return 0;
}

#endif

}  // namespace veltro::test
