// Systems without a folder watcher of ours: the library opens unwatched.

#if !defined(__linux__) && !defined(_WIN32)

#include "library/folder_watcher.hpp"

namespace veltro::library {

tl::expected<std::unique_ptr<FolderWatcher>, OsError> start_folder_watcher(const std::filesystem::path&,
                                                                           std::shared_ptr<ChangeChannel>, WatchDepth) {
  return tl::unexpected(OsError::custom(OsErrorKind::Other, "keine Ordnerüberwachung auf diesem System"));
}

}  // namespace veltro::library

#endif
