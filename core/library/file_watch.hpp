#pragma once

// The watch of one file: the folder watcher on the file's folder alone, and a
// thread that, once the folder has been quiet for a moment after a change of
// that file (written, replaced, renamed onto or away, removed), says so once.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <tl/expected.hpp>

#include "error/os_error.hpp"
#include "library/change_channel.hpp"
#include "library/folder_watcher.hpp"

namespace veltro::library {

// A program writing a picture touches it several times; one word for all.
inline constexpr std::chrono::milliseconds kFileQuietPeriod{300};

// Called on the watch's thread; it must not end the watch itself.
using FileChanged = std::function<void()>;

class FileWatch {
 public:
  // The folder watcher's error when the file's folder cannot be watched.
  static tl::expected<std::unique_ptr<FileWatch>, OsError> start(const std::filesystem::path& file,
                                                                 FileChanged changed,
                                                                 std::chrono::milliseconds quiet = kFileQuietPeriod);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  const std::filesystem::path& file() const { return file_; }

 private:
  FileWatch() = default;

  std::filesystem::path file_;
  std::shared_ptr<ChangeChannel> channel_;
  std::unique_ptr<FolderWatcher> watcher_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace veltro::library
