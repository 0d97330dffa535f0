/*
 * Starts and stops the helper processes of the tests and builds the settings they run with.
 * start() spawns a child as leader of its own process group and keeps its pid; running() and
 * stop() work on that pid and reset it to -1 once the child is reaped. One Xvfb is shared through
 * a function-local static: the first shared_display() call starts it and reads its number from a
 * pipe, later calls return the stored name until stop_shared_display() clears it. The port and
 * environment helpers keep no state.
 */
#include "harness.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;

// Reads errno, so call it directly after the failed call, before a close() can change the value.
std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Outcome<void> ChildProcess::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                                  const fs::path& log, int extra_fd) {
  if (pid_ > 0) return tl::unexpected(std::string("already started"));
  // The pointers refer to the strings in `argv` without copying them; the list must end in a null
  // pointer.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (const auto& [k, v] : env) env_texts.push_back(k + "=" + v);
  // Pointers are taken only after env_texts is complete, as a growing vector would move its
  // strings and leave earlier pointers dangling.
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Has to follow the open of fd 1: stderr then shares the log's open file, and both streams
  // append to it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 makes the child's pid its group id as well, which is what lets stop() signal -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);

  // posix_spawnp looks argv[0] up on the PATH of the caller.
  const int rc = posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number instead of setting errno, so the text comes from `rc`.
  if (rc != 0) {
    pid_ = -1;
    return tl::unexpected("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  return {};
}

// Also reaps: when the child has exited, waitpid collects it and pid_ becomes -1, so start() may
// be used again and stop() returns at once.
bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  // Kept apart because pid_ is reset in the loop while the group still gets its SIGKILL
  // afterwards.
  const pid_t group = pid_;
  kill(-group, SIGTERM);
  // 100 polls of 50 ms give the child about 5 seconds to end by itself.
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Whatever of the group is left (the application, its web processes).
  kill(-group, SIGKILL);
  // Reached only when the grace period ran out; SIGKILL cannot be caught, so the blocking wait
  // collects the child.
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

namespace {

// An empty name means that no display is ready.
struct SharedDisplay {
  ChildProcess xvfb;
  std::string name;
};

SharedDisplay& display_state() {
  static SharedDisplay state;
  return state;
}

}  // namespace

Outcome<std::string> shared_display(const fs::path& log) {
  SharedDisplay& state = display_state();
  if (!state.name.empty()) return state.name;
  int fds[2];
  if (pipe(fds) != 0) return tl::unexpected(errno_text("pipe"));
  // start() passes on exactly the map it gets, so Xvfb needs a copy of this process's environment.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos) env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  // Xvfb writes its display number to fd 3 once it accepts connections.
  auto started = state.xvfb.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1440x900x24", "-nolisten", "tcp",
                                   "-noreset"},
                                  env, log, fds[1]);
  // With the parent's write end open, the read loop would never see end of file if Xvfb died
  // without writing.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return tl::unexpected(started.error());
  }
  // Read byte by byte up to the newline: "99\n" gives "99" and the name ":99".
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  // The name stays empty here, so a later call tries again.
  if (number.empty()) {
    state.xvfb.stop();
    return tl::unexpected(std::string("Xvfb gave no display number"));
  }
  state.name = ":" + number;
  return state.name;
}

void stop_shared_display() {
  display_state().xvfb.stop();
  display_state().name.clear();
}

Outcome<int> free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return tl::unexpected(errno_text("socket"));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then tells which port it took.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    auto error = errno_text("bind");
    close(fd);
    return tl::unexpected(error);
  }
  close(fd);
  return static_cast<int>(ntohs(addr.sin_port));
}

std::map<std::string, std::string> test_environment(const std::string& display, const fs::path& root) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  // Nothing of the developer's session may leak in: no other display, bus
  // or folder.
  for (const char* name : {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "XDG_SESSION_TYPE",
                           "XDG_CURRENT_DESKTOP", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
    env.erase(name);
  }
  env["DISPLAY"] = display;
  env["GDK_BACKEND"] = "x11";
  env["NO_AT_BRIDGE"] = "1";
  // Program detection sees only what the test puts into its own folders: its
  // programs in "bin" (a program the test starts names its tools by absolute
  // path), nothing of the machine's.
  env["PATH"] = (root / "bin").string();
  env["VELTRO_E2E_DETECT_ROOT"] = root.string();
  // These paths are only named here; no folder is created.
  env["HOME"] = (root / "home").string();
  env["XDG_CONFIG_HOME"] = (root / "config").string();
  env["XDG_DATA_HOME"] = (root / "data").string();
  env["XDG_CACHE_HOME"] = (root / "cache").string();
  env["XDG_RUNTIME_DIR"] = (root / "runtime").string();
  // GTK and WebKit keep some memory to the end on purpose; the leak report
  // of a sanitizer build would only drown the application's log.
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  return env;
}

}  // namespace veltro::e2e
