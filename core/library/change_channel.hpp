#pragma once

// The unbounded channel from a platform folder watcher to the library's
// watcher thread. Closing it (the watcher stopped) ends every wait.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace veltro::library {

struct FolderChange {
  enum class Kind : std::uint8_t {
    Access,    // opened or read, nothing changed
    Change,    // created, written, removed, renamed, attributes
    Overflow,  // the system dropped events: something changed somewhere
    RootGone,  // the root itself was deleted, moved away or unmounted
    Error,
  };
  Kind kind = Kind::Change;
  std::vector<std::filesystem::path> paths;  // absolute
};

class ChangeChannel {
 public:
  struct Closed {};
  struct TimedOut {};
  using Received = std::variant<FolderChange, TimedOut, Closed>;

  void send(FolderChange change);
  void close();
  bool closed() const;
  // The next message, waiting at most `timeout`; Closed once closed and empty.
  Received receive_for(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<FolderChange> queue_;
  bool closed_ = false;
};

}  // namespace veltro::library
