#pragma once

// The platform's recursive folder watcher: it reports changes below a root
// into a channel until it is destroyed, which closes the channel. Linux:
// inotify with one watch per folder; Windows: ReadDirectoryChangesW over the
// subtree. Elsewhere there is none and starting fails.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "error/os_error.hpp"
#include "library/change_channel.hpp"

namespace veltro::library {

class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
};

// Tree: the root and every folder below it. FolderOnly: the entries of the
// root itself, for a watch of one file in a folder that may hold a whole tree.
enum class WatchDepth : std::uint8_t { Tree, FolderOnly };

// Watches the root and every folder below it (links are not followed, and
// hidden folders at the top are left out, except .veltro). When the system
// has no watch left the error's kind is StorageFull.
tl::expected<std::unique_ptr<FolderWatcher>, OsError> start_folder_watcher(
    const std::filesystem::path& root, std::shared_ptr<ChangeChannel> channel, WatchDepth depth = WatchDepth::Tree);

// One record of a ReadDirectoryChangesW buffer, decoded. Kept apart from the
// Windows calls so the decoding is tested everywhere.
struct NotifyRecord {
  std::uint32_t action = 0;  // FILE_ACTION_*: 1 added, 2 removed, 3 modified, 4 and 5 renamed
  std::u16string name;       // relative to the watched folder, "\" separated
};
// Walks the chain of FILE_NOTIFY_INFORMATION records (NextEntryOffset,
// Action, FileNameLength in bytes, then the UTF-16 name); a record that does
// not fit the buffer ends the walk.
std::vector<NotifyRecord> decode_notify_records(const unsigned char* data, std::size_t size);

}  // namespace veltro::library
