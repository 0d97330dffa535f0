#pragma once

// A named pipe that delivers some bytes, sets a cancellation token, then one
// more byte and end of file. A reader that asks the token before every read
// must see it set before it can reach the end, whatever the thread timing.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "jobs/cancel.hpp"

namespace veltro::test {

class CancelFifo {
 public:
  CancelFifo(std::filesystem::path path, CancellationToken token, std::size_t bytes_before_cancel)
      : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) std::abort();
    writer_ = std::thread([path = path_, token = std::move(token), bytes_before_cancel] {
      // The reader may stop and close before the last byte: that write must
      // fail with EPIPE instead of killing the test process.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) return;
      const std::string first(bytes_before_cancel, 'v');
      std::size_t done = 0;
      while (done < first.size()) {
        const ssize_t n = ::write(fd, first.data() + done, first.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      token.cancel();
      [[maybe_unused]] const ssize_t last = ::write(fd, "x", 1);
      ::close(fd);
    });
  }
  ~CancelFifo() { writer_.join(); }
  CancelFifo(const CancelFifo&) = delete;
  CancelFifo& operator=(const CancelFifo&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::thread writer_;
};

}  // namespace veltro::test
