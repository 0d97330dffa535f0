// The folder watcher on Linux: inotify, one watch per folder. A reader thread
// waits on the inotify descriptor and on a pipe that ends it; folders that
// appear get their own watches at once.

#ifdef __linux__

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "library/folder_watcher.hpp"
#include "library/library_file.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

// Plain reading of a file raises none of these events, so the library's own reads do not come back
// as changes. IN_ONLYDIR lets a watch be added to folders alone, and IN_DONT_FOLLOW keeps a link
// from being watched through its target.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                     IN_DONT_FOLLOW;

// After start, the reader thread alone reads the inotify descriptor and keeps the map from watch
// descriptor to folder path. Events name only the descriptor and an entry, so without that map no
// full path could be formed. Other threads reach the reader through the stop pipe.
class InotifyWatcher final : public FolderWatcher {
 public:
  InotifyWatcher(fs::path root, std::shared_ptr<ChangeChannel> channel, WatchDepth depth)
      : root_(std::move(root)), channel_(std::move(channel)), depth_(depth) {}

  ~InotifyWatcher() override {
    if (stop_write_ >= 0) {
      // The reader waits in poll without a timeout, so this byte is what wakes it. The descriptors
      // are closed only after the join; closed earlier, their numbers could be given out again
      // while the thread still polls them.
      const char byte = 1;
      [[maybe_unused]] auto written = ::write(stop_write_, &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    channel_->close();
    for (int fd : {fd_, stop_read_, stop_write_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  tl::expected<void, OsError> start() {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return tl::unexpected(OsError::last_errno());
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return tl::unexpected(OsError::last_errno());
    stop_read_ = pipe_fds[0];
    stop_write_ = pipe_fds[1];
    // The first watches are added before the thread exists, so folders_ needs no lock and an error
    // still reaches the caller.
    if (auto added = depth_ == WatchDepth::Tree ? add_tree(root_, true) : add_watch(root_); !added) return added;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return tl::unexpected(OsError::custom(OsErrorKind::Other, e.what()));
    }
    return {};
  }

 private:
  // The root and the folders below it. At the root's top, hidden folders
  // other than .veltro are left out; their changes never count.
  // A folder that appears while the library is watched may be filled before
  // its own watch exists; what `found` receives stands for those changes.
  tl::expected<void, OsError> add_tree(const fs::path& folder, bool is_root, std::vector<fs::path>* found = nullptr) {
    // The watch comes before the listing: an entry made in between shows up in both, while the
    // other order could miss it. A path may therefore be reported twice.
    if (auto added = add_watch(folder); !added) return added;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (found) found->push_back(it->path());
      std::error_code type_ec;
      // is_directory follows links, so the link test has to come first. It keeps the walk inside
      // the tree and out of circles.
      if (it->is_symlink(type_ec) || !it->is_directory(type_ec)) continue;
      const std::string name = it->path().filename().native();
      if (is_root && !name.empty() && name.front() == '.' && name != kAppFolder) continue;
      if (auto added = add_tree(it->path(), false, found); !added) return added;
    }
    return {};
  }

  tl::expected<void, OsError> add_watch(const fs::path& folder) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchMask);
    if (wd < 0) {
      const int err = errno;
      // A folder that went away or cannot be read is simply not watched.
      if (err == ENOENT || err == EACCES || err == ENOTDIR) return {};
      return tl::unexpected(OsError::from_errno(err));
    }
    // For a folder that is already watched the kernel returns the same descriptor, so this line
    // also replaces the old path after a folder was renamed within the tree.
    folders_[wd] = folder;
    return {};
  }

  void run() {
    // The alignment is needed because the bytes are read as inotify_event structs below. One read
    // returns whole events and can bring many of them.
    alignas(struct inotify_event) char buffer[64 * 1024];
    while (true) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        channel_->send(FolderChange{FolderChange::Kind::Error, {}});
        return;
      }
      // The stop is looked at before the events, so changes still waiting at the end are not
      // delivered.
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      FolderChange change;
      for (ssize_t offset = 0; offset < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
        // Each event is followed by len bytes of name, padding included, so the step to the next
        // one differs from event to event.
        offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        // An overflow event belongs to no watch and carries the descriptor -1, so it has to be
        // handled before the lookup in folders_.
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          // Events were lost: count it as one change of the library.
          channel_->send(FolderChange{FolderChange::Kind::Overflow, {root_}});
          continue;
        }
        // The kernel has dropped this watch, for example because its folder was deleted. The entry
        // goes too, since its path no longer stands for a watch.
        if ((event->mask & IN_IGNORED) != 0) {
          folders_.erase(event->wd);
          continue;
        }
        const auto folder = folders_.find(event->wd);
        if (folder == folders_.end()) continue;
        if (folder->second == root_ && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
          channel_->send(FolderChange{FolderChange::Kind::RootGone, {root_}});
          continue;
        }
        // An event about the watched folder itself has no name. Otherwise the name ends at its
        // first null byte, and the padding after it must not get into the path.
        const fs::path path = event->len > 0 ? folder->second / fs::path(std::string(event->name)) : folder->second;
        if (depth_ == WatchDepth::Tree && (event->mask & IN_ISDIR) != 0 &&
            (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
          // The paths found so far stay in the message even when adding a watch fails. Running out
          // of watches is logged once per watcher, not for each new folder.
          if (auto added = add_tree(path, false, &change.paths); !added && added.error().kind == OsErrorKind::StorageFull &&
                                                  !warned_full_) {
            warned_full_ = true;
            spdlog::warn("Ordnerüberwachung von {} unvollständig: keine Überwachung mehr frei ({})",
                         path_text(root_), added.error().text());
          }
        }
        change.paths.push_back(path);
      }
      // One message carries the changes of a whole read, with repeats left in.
      if (!change.paths.empty()) channel_->send(std::move(change));
    }
  }

  fs::path root_;
  std::shared_ptr<ChangeChannel> channel_;
  WatchDepth depth_ = WatchDepth::Tree;
  int fd_ = -1;
  int stop_read_ = -1;
  int stop_write_ = -1;
  std::unordered_map<int, fs::path> folders_;  // only the reader thread touches it after start
  bool warned_full_ = false;
  std::thread thread_;
};

}  // namespace

tl::expected<std::unique_ptr<FolderWatcher>, OsError> start_folder_watcher(const fs::path& root,
                                                                           std::shared_ptr<ChangeChannel> channel,
                                                                           WatchDepth depth) {
  auto watcher = std::make_unique<InotifyWatcher>(root, std::move(channel), depth);
  if (auto started = watcher->start(); !started) return tl::unexpected(std::move(started.error()));
  return std::unique_ptr<FolderWatcher>(std::move(watcher));
}

}  // namespace veltro::library

#endif
