#include "app/library_write_guard.hpp"

#include <shared_mutex>

#include "detect/text_path.hpp"
#include "library/root_reach.hpp"

namespace veltro {

namespace fs = std::filesystem;

Result<fs::path> library_root_for_writing(const App& app) {
  std::optional<fs::path> root;
  bool chosen_bare = false;
  {
    std::shared_lock lock(app.library.lock);
    if (app.library.open) {
      root = app.library.open->library.root;
      chosen_bare = app.library.open->library.chosen_bare;
    }
  }
  // The look at the folder waits outside the lock: a hung mount holds only this write.
  if (!root) {
    const auto configured = settings_snapshot(app.settings).library_root;
    if (!configured) return fail(CoreError{LibraryError{LibraryError::NotConfigured{}}});
    // Whatever its index cache says: a folder is this library only while it holds .veltro.
    root = fs_path_from_text(*configured);
  }
  if (auto reachable = library::require_reachable_root(*root, chosen_bare); !reachable) {
    return fail(CoreError{std::move(reachable.error())});
  }
  return *root;
}

}  // namespace veltro
