// The process runner on POSIX systems. Each probe runs in its own process
// group; the group is killed on time-out, and also when the child has ended
// but something it started still holds the output pipes, so neither a
// grandchild nor a runaway probe can hang the caller. Output is capped per
// stream; what lies beyond the cap is read and dropped, so a chatty child
// never stalls on a full pipe.

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "detect/env.hpp"
#include "platform/spawn_posix.hpp"

extern char** environ;

namespace veltro {

namespace {

using Clock = std::chrono::steady_clock;

// After the child has ended, the pipes normally reach their end at once; this
// long we wait for a process that inherited them.
constexpr auto kDrainGrace = std::chrono::milliseconds(300);
constexpr auto kPollStep = std::chrono::milliseconds(10);

IoError spawn_error(const std::filesystem::path& program, int err) {
  return IoError{IoOp::Spawn, program, OsError::from_errno(err)};
}

bool stripped(std::string_view entry) {
  const auto eq = entry.find('=');
  const std::string_view name = entry.substr(0, eq);
  for (const auto var : STRIPPED_ENV_VARS) {
    if (name == var) return true;
  }
  return false;
}

struct Stream {
  int fd = -1;
  std::string data;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is available now; closes the stream at its end or on an error.
void drain(Stream& s, std::size_t cap) {
  char buffer[65536];
  while (s.fd >= 0) {
    const ssize_t n = ::read(s.fd, buffer, sizeof buffer);
    if (n > 0) {
      const std::size_t room = s.data.size() < cap ? cap - s.data.size() : 0;
      s.data.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    close_fd(s.fd);  // end of stream or a read error: the bytes so far stay
  }
}

void kill_group(pid_t pid) { ::kill(-pid, SIGKILL); }

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  explicit PosixProcessRunner(std::size_t cap) : cap_(cap) {}

  tl::expected<ProcessOutput, IoError> run_with_timeout(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        std::chrono::milliseconds timeout) const override {
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // Close-on-exec, so children that other threads start meanwhile do not
    // inherit these pipes and keep them open.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return tl::unexpected(spawn_error(program, errno));
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      const int err = errno;
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return tl::unexpected(spawn_error(program, err));
    }

    std::vector<std::string> env_entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      if (!stripped(*e)) env_entries.emplace_back(*e);
    }
    const platform::SpawnStrings envp(std::move(env_entries));

    const std::string program_text = program.string();
    const platform::SpawnStrings argv = platform::spawn_argv(program_text, args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    platform::set_default_child_signals(attr, POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    int rc = platform::close_inherited_descriptors(actions);
    if (rc == 0) rc = ::posix_spawn(&pid, program_text.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
      return tl::unexpected(spawn_error(program, rc));
    }
    const auto started = Clock::now();
    const auto deadline = started + timeout;

    Stream streams[2];
    streams[0].fd = out_pipe[0];
    streams[1].fd = err_pipe[0];
    for (auto& s : streams) ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    auto close_all = [&] {
      for (auto& s : streams) close_fd(s.fd);
    };

    std::optional<int> status;
    Clock::time_point drain_until{};
    while (true) {
      if (!status) {
        int st = 0;
        const pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid) {
          status = st;
          drain_until = std::min(deadline, Clock::now() + kDrainGrace);
        } else if (r < 0 && errno != EINTR) {
          const int err = errno;
          close_all();
          return tl::unexpected(IoError{IoOp::Spawn, program, OsError::from_errno(err)});
        }
      }
      for (auto& s : streams) drain(s, cap_);
      const bool open = streams[0].fd >= 0 || streams[1].fd >= 0;
      if (status && !open) break;
      const auto now = Clock::now();
      if (!status && now >= deadline) {
        kill_group(pid);
        reap(pid);
        close_all();
        return tl::unexpected(
            IoError{IoOp::Spawn, program, OsError::custom(OsErrorKind::Other, "Zeitlimit überschritten")});
      }
      if (status && now >= drain_until) {
        // Something the child started holds the pipes; it belongs to the
        // probe's group and goes with it.
        kill_group(pid);
        for (auto& s : streams) drain(s, cap_);
        close_all();
        break;
      }
      pollfd fds[2];
      nfds_t count = 0;
      for (auto& s : streams) {
        if (s.fd >= 0) fds[count++] = pollfd{s.fd, POLLIN, 0};
      }
      const auto limit = status ? drain_until : deadline;
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(limit - now);
      wait = std::clamp(wait, std::chrono::milliseconds(1), std::chrono::milliseconds(kPollStep));
      // While the child runs we wake every step to ask whether it has ended.
      ::poll(fds, count, static_cast<int>(wait.count()));
    }

    ProcessOutput output;
    if (WIFEXITED(*status)) output.exit_code = WEXITSTATUS(*status);
    output.out = std::move(streams[0].data);
    output.err = std::move(streams[1].data);
    return output;
  }

 private:
  std::size_t cap_;
};

}  // namespace

std::shared_ptr<const ProcessRunner> real_process_runner(std::size_t output_cap) {
  return std::make_shared<const PosixProcessRunner>(output_cap);
}

}  // namespace veltro

#endif  // !_WIN32
