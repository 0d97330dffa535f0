#pragma once

// What every end-to-end test stands on: a private X display (Xvfb), one
// WebKitWebDriver per test on a free loopback port, fresh XDG folders and a
// PATH of the test's own the application inherits through the driver, and a
// copy of the application beside its own shipped-assets folder.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "webdriver.hpp"

namespace veltro::e2e {

// A child process in its own process group, ended with the whole group.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  // Starts argv[0] (looked up on PATH) with exactly `env`; stdout and stderr
  // go to `log`. `extra_fd`, when >= 0, is handed to the child as fd 3.
  Outcome<void> start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::filesystem::path& log, int extra_fd = -1);
  // True while the child has not exited.
  bool running();
  // SIGTERM to the group, SIGKILL after a grace period; waits for the child.
  void stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The display all tests of this process share (":N"), started on first use
// with its output in `log`.
Outcome<std::string> shared_display(const std::filesystem::path& log);
void stop_shared_display();

// A loopback port that was free a moment ago.
Outcome<int> free_loopback_port();

// The process environment with the display, XDG and home variables replaced,
// PATH the folder "bin" below `root` alone, and program detection kept inside
// `root`.
std::map<std::string, std::string> test_environment(const std::string& display, const std::filesystem::path& root);

}  // namespace veltro::e2e
