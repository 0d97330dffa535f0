#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "detect/env.hpp"

namespace veltro {
namespace {

using namespace std::chrono_literals;

tl::expected<ProcessOutput, IoError> sh(const std::string& script, std::chrono::milliseconds limit = 10s,
                                        std::size_t cap = kProcessOutputCap) {
  return real_process_runner(cap)->run_with_timeout("/bin/sh", {"-c", script}, limit);
}

// Whether the process is gone (or only a zombie waiting for its parent).
bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Processes end asynchronously after SIGKILL; wait a bounded while for it.
bool becomes_gone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (gone(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

pid_t read_pid(const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST(ProcessRunner, ReportsExitCodesAndBothStreams) {
  auto ok = sh("printf out; printf err >&2; exit 3");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->exit_code, 3);
  EXPECT_EQ(ok->out, "out");
  EXPECT_EQ(ok->err, "err");

  // Much on both streams at once: neither pipe may stall the other.
  auto big = sh("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; head -c 1000000 /dev/zero");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->exit_code, 0);
  EXPECT_EQ(big->out.size(), 4000000u);
  EXPECT_EQ(big->err.size(), 2000000u);

  auto killed = sh("kill -9 $$");
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->exit_code, std::nullopt);

  auto missing = real_process_runner()->run_with_timeout("/nonexistent/tool", {"--version"}, 1s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().op, IoOp::Spawn);
  EXPECT_EQ(missing.error().source.kind, OsErrorKind::NotFound);
}

TEST(ProcessRunner, CapsEachCapturedStream) {
  auto capped = sh("head -c 1000000 /dev/zero; printf tail >&2", 10s, 65536);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->exit_code, 0);  // the rest was read and dropped, the child never stalled
  EXPECT_EQ(capped->out.size(), 65536u);
  EXPECT_EQ(capped->err, "tail");

  auto full = sh("head -c 17000000 /dev/zero");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->out.size(), kProcessOutputCap);
}

TEST(ProcessRunner, TimeOutKillsTheWholeGroup) {
  test::TempDir dir;
  const auto pid_file = dir.path() / "grandchild";
  // The grandchild inherits the pipes and would hold them open for 30 s.
  auto run = sh("sleep 30 & echo $! > '" + pid_file.string() + "'; wait", 300ms);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().source.message, "Zeitlimit überschritten");
  const pid_t grandchild = read_pid(pid_file);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(becomes_gone(grandchild));
}

TEST(ProcessRunner, AGrandchildHoldingThePipesDoesNotHangTheCall) {
  test::TempDir dir;
  const auto pid_file = dir.path() / "grandchild";
  // The child exits at once; what it left behind keeps the pipes open.
  auto run = sh("sleep 30 & echo $! > '" + pid_file.string() + "'; printf done", 20s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->out, "done");
  const pid_t grandchild = read_pid(pid_file);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(becomes_gone(grandchild));
}

TEST(ProcessRunner, ChildrenLoseTheStrippedVariables) {
  ::setenv("APPIMAGE", "/tmp/x.AppImage", 1);
  ::setenv("PYTHONPATH", "/tmp/.mount_x/lib", 1);
  ::setenv("VELTRO_KEPT", "yes", 1);
  auto run = sh("env");
  ::unsetenv("APPIMAGE");
  ::unsetenv("PYTHONPATH");
  ::unsetenv("VELTRO_KEPT");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out.find("APPIMAGE="), std::string::npos);
  EXPECT_EQ(run->out.find("PYTHONPATH="), std::string::npos);
  EXPECT_NE(run->out.find("VELTRO_KEPT=yes"), std::string::npos);
}

// Descriptors the application holds without close-on-exec (a library's
// /dev/urandom, say) stay out of the probe; its output pipes still work.
TEST(ProcessRunner, ChildrenInheritOnlyTheirStandardStreams) {
  const int low = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(low, 3);
  const int high = ::fcntl(low, F_DUPFD, 200);
  ASSERT_GE(high, 200);
  const std::string script = "for fd in " + std::to_string(low) + " " + std::to_string(high) +
                             "; do if [ -e /proc/self/fd/$fd ]; then echo \"$fd offen\"; else echo \"$fd zu\"; fi; done; "
                             "echo fehler >&2";
  auto run = sh(script);
  ::close(low);
  ::close(high);
  ASSERT_TRUE(run) << io_error_text(run.error());
  EXPECT_EQ(run->out, std::to_string(low) + " zu\n" + std::to_string(high) + " zu\n");
  EXPECT_EQ(run->err, "fehler\n");
}

}  // namespace
}  // namespace veltro
