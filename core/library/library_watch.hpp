#pragma once

// The watch of an open library: the platform folder watcher feeding a thread
// that counts the changes that matter and, once the folder has been quiet for
// a second, asks for one rescan with that count.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <tl/expected.hpp>

#include "error/os_error.hpp"
#include "library/change_channel.hpp"
#include "library/folder_watcher.hpp"

namespace veltro::library {

inline constexpr std::chrono::milliseconds kQuietPeriod{1000};
// How often the root is looked at besides the events: a parent folder renamed
// or a share dropped tells the root's own watch nothing.
inline constexpr std::chrono::milliseconds kRootCheckPeriod{3000};

// Whether a changed path below the root counts: in .veltro only what lies in
// .veltro/meta, nothing in other hidden top folders, elsewhere every name that
// is not ignored, and project files.
bool change_counts(const std::filesystem::path& root, const std::filesystem::path& path);

// Called on the watcher thread with the number of counted changes.
using StartRescan = std::function<void(std::uint64_t counted)>;
// Called on the watcher thread, once, when the root itself went away.
using RootGone = std::function<void()>;
// Called on the watcher thread every check period; it must not block, as the
// look at a hung mount would.
using CheckRoot = std::function<void()>;

// The body of the watcher thread: ends when `stop` is set or the channel is
// closed. Every message restarts the quiet period. Once the root itself went,
// `root_gone` is told at once and the changes counted so far are dropped:
// a rescan would only find the folder missing. `check_root` is called every
// `check_every`, whatever the messages do.
void watch_library_changes(ChangeChannel& channel, const std::filesystem::path& root,
                           const std::atomic<bool>& stop, const StartRescan& start_rescan,
                           std::chrono::milliseconds quiet = kQuietPeriod, const RootGone& root_gone = {},
                           const CheckRoot& check_root = {},
                           std::chrono::milliseconds check_every = kRootCheckPeriod);

class LibraryWatch {
 public:
  // Starts the folder watcher and the thread. The watcher's error when the
  // folder cannot be watched (StorageFull: the system has no watch left).
  static tl::expected<std::unique_ptr<LibraryWatch>, OsError> start(
      const std::filesystem::path& root, StartRescan start_rescan,
      std::chrono::milliseconds quiet = kQuietPeriod, RootGone root_gone = {}, CheckRoot check_root = {},
      std::chrono::milliseconds check_every = kRootCheckPeriod);

  // Sets the stop flag, stops the folder watcher (which closes the channel)
  // and waits for the thread, unless it is the thread itself that lets go of
  // the last reference.
  ~LibraryWatch();
  LibraryWatch(const LibraryWatch&) = delete;
  LibraryWatch& operator=(const LibraryWatch&) = delete;

 private:
  LibraryWatch() = default;

  std::shared_ptr<ChangeChannel> channel_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::unique_ptr<FolderWatcher> watcher_;
  std::thread thread_;
};

}  // namespace veltro::library
