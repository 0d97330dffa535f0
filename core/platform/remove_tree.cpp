#include "platform/remove_tree.hpp"

#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "util/fs.hpp"

namespace veltro::platform {

namespace fs = std::filesystem;

namespace {

tl::expected<void, OsError> remove_all_entries(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) return tl::unexpected(os_error_from(ec));
  return {};
}

#ifdef _WIN32

// Clears the attribute of the entry itself; answers whether it is a folder to
// descend into (a link or junction is not).
bool clear_entry(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

#else

bool clear_entry(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // A link is removed as it is; changing its mode would change its target.
  if (ec || fs::is_symlink(status)) return false;
  const bool folder = fs::is_directory(status);
  const fs::perms needed = folder ? fs::perms::owner_all : fs::perms::owner_write;
  if ((status.permissions() & needed) != needed) fs::permissions(path, needed, fs::perm_options::add, ec);
  return folder;
}

#endif

}  // namespace

void clear_read_only_tree(const fs::path& folder) {
  // Depth first with an explicit stack: unpacked trees can be deep. A folder
  // is made listable before it is listed.
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    fs::path path = std::move(pending.back());
    pending.pop_back();
    if (!clear_entry(path)) continue;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      pending.push_back(it->path());
    }
  }
}

namespace detail {

RemoveTreeHooks default_remove_tree_hooks() {
  return RemoveTreeHooks{remove_all_entries, clear_read_only_tree};
}

tl::expected<void, IoError> remove_tree(const fs::path& folder, const RemoveTreeHooks& hooks) {
  auto removed = hooks.remove_all(folder);
  if (removed || removed.error().kind == OsErrorKind::NotFound) return {};
  hooks.clear_read_only(folder);
  removed = hooks.remove_all(folder);
  if (removed || removed.error().kind == OsErrorKind::NotFound) return {};
  return tl::unexpected(IoError{IoOp::Remove, folder, std::move(removed.error())});
}

}  // namespace detail

tl::expected<void, IoError> remove_tree(const fs::path& folder) {
  static const detail::RemoveTreeHooks hooks = detail::default_remove_tree_hooks();
  return detail::remove_tree(folder, hooks);
}

}  // namespace veltro::platform
