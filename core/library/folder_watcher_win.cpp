// The folder watcher on Windows: ReadDirectoryChangesW over the whole
// subtree of the root, read with overlapped I/O by a thread of its own that
// an event handle ends.

#ifdef _WIN32

#include <windows.h>

#include <system_error>
#include <thread>
#include <vector>

#include "library/folder_watcher.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

// Last access time is not among these, so reading a file does not by itself count as a change.
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION;

// One overlapped read is pending at a time. The system fills buffer_ and signals done_, the thread
// passes the records on and issues the next read, and stop_ ends the loop. buffer_ and overlapped_
// must stay in place while a read is pending, because the system writes to them.
class DirectoryChangesWatcher final : public FolderWatcher {
 public:
  DirectoryChangesWatcher(fs::path root, std::shared_ptr<ChangeChannel> channel, WatchDepth depth)
      : root_(std::move(root)), channel_(std::move(channel)), depth_(depth) {}

  ~DirectoryChangesWatcher() override {
    if (stop_ != nullptr) ::SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
    channel_->close();
    // CreateFileW reports failure as INVALID_HANDLE_VALUE and CreateEventW as null, so both are
    // tested. Closing waits for the join because the thread uses all three handles.
    for (HANDLE h : {dir_, done_, stop_}) {
      if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
  }

  tl::expected<void, OsError> start() {
    // A folder can be opened this way only with FILE_FLAG_BACKUP_SEMANTICS. The share flags let
    // other programs go on writing, renaming and deleting while the handle is open.
    dir_ = ::CreateFileW(root_.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (dir_ == INVALID_HANDLE_VALUE) return tl::unexpected(OsError::last_windows());
    done_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done_ == nullptr || stop_ == nullptr) return tl::unexpected(OsError::last_windows());
    // 64 KB is also the largest buffer that works for a folder on a network share.
    buffer_.resize(64 * 1024);
    // The first read is issued before the thread starts, so a root that cannot be watched fails
    // here and the caller gets the error.
    if (auto issued = issue(); !issued) return issued;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return tl::unexpected(OsError::custom(OsErrorKind::Other, e.what()));
    }
    return {};
  }

 private:
  tl::expected<void, OsError> issue() {
    ::ResetEvent(done_);
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = done_;
    const BOOL subtree = depth_ == WatchDepth::Tree ? TRUE : FALSE;
    if (!::ReadDirectoryChangesW(dir_, buffer_.data(), static_cast<DWORD>(buffer_.size()), subtree, kNotifyFilter,
                                 nullptr, &overlapped_, nullptr)) {
      return tl::unexpected(OsError::last_windows());
    }
    return {};
  }

  void run() {
    HANDLE handles[2] = {done_, stop_};
    while (true) {
      const DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      // With both events set the wait reports the lower index, so a finished read is still passed
      // on before the stop is seen.
      if (woken != WAIT_OBJECT_0) break;
      DWORD bytes = 0;
      if (!::GetOverlappedResult(dir_, &overlapped_, &bytes, FALSE)) {
        channel_->send(FolderChange{FolderChange::Kind::Error, {}});
        break;
      }
      if (bytes == 0) {
        // The buffer overflowed and the system dropped what it held.
        channel_->send(FolderChange{FolderChange::Kind::Overflow, {root_}});
      } else {
        FolderChange change;
        for (const auto& record : decode_notify_records(buffer_.data(), bytes)) {
          // The records name paths relative to the watched folder; joined to the root they have
          // the form the Linux watcher sends too.
          change.paths.push_back(root_ / fs::path(record.name));
        }
        if (!change.paths.empty()) channel_->send(std::move(change));
      }
      // The next read reuses buffer_, so the records have to be decoded and copied before this.
      // Changes made in between are held by the system for the open handle and arrive with the
      // next read.
      if (!issue()) break;
    }
    ::CancelIoEx(dir_, &overlapped_);
    // Cancelling only asks for the end of the read. This call waits until it has ended, so the
    // system no longer writes to buffer_ when the object is destroyed.
    DWORD ignored = 0;
    ::GetOverlappedResult(dir_, &overlapped_, &ignored, TRUE);
  }

  fs::path root_;
  std::shared_ptr<ChangeChannel> channel_;
  WatchDepth depth_ = WatchDepth::Tree;
  HANDLE dir_ = INVALID_HANDLE_VALUE;
  HANDLE done_ = nullptr;
  HANDLE stop_ = nullptr;
  OVERLAPPED overlapped_{};
  std::vector<unsigned char> buffer_;
  std::thread thread_;
};

}  // namespace

tl::expected<std::unique_ptr<FolderWatcher>, OsError> start_folder_watcher(const fs::path& root,
                                                                           std::shared_ptr<ChangeChannel> channel,
                                                                           WatchDepth depth) {
  auto watcher = std::make_unique<DirectoryChangesWatcher>(root, std::move(channel), depth);
  if (auto started = watcher->start(); !started) return tl::unexpected(std::move(started.error()));
  return std::unique_ptr<FolderWatcher>(std::move(watcher));
}

}  // namespace veltro::library

#endif
