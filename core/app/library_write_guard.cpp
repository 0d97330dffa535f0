#include "app/library_write_guard.hpp"

#include <shared_mutex>

#include "detect/text_path.hpp"
#include "library/library_file.hpp"
#include "library/root_reach.hpp"

namespace veltro {

namespace fs = std::filesystem;

Result<fs::path> library_root_for_writing(const App& app) {
  std::optional<fs::path> root;
  bool with_file = false;
  {
    std::shared_lock lock(app.library.lock);
    if (app.library.open) {
      root = app.library.open->library.root;
      with_file = app.library.open->library.file.has_value();
    }
  }
  // The look at the folder waits outside the lock: a hung mount holds only this write.
  if (!root) {
    const auto configured = settings_snapshot(app.settings).library_root;
    if (!configured) return fail(CoreError{LibraryError{LibraryError::NotConfigured{}}});
    root = fs_path_from_text(*configured);
    with_file = library::cached_with_library_file(app.paths.cache_dir, *root);
  }
  if (auto reachable = library::require_reachable_root(*root, with_file); !reachable) {
    return fail(CoreError{std::move(reachable.error())});
  }
  return *root;
}

}  // namespace veltro
