/*
 * Serves reads of the open library under a shared lock on the slot, so several run side by side
 * while an install, which takes the write lock, waits for them. Lookups go by entry id and fail as
 * not configured when the slot is empty; clearing thumbnails falls back to the cache folder
 * instead.
 */
#include "app/library_read_ops.hpp"

#include <shared_mutex>
#include <system_error>

#include "library/state.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

CoreError not_configured() { return CoreError{LibraryError{LibraryError::NotConfigured{}}}; }

}  // namespace

Result<library::LibraryPage> query_library(const App& app, const library::LibraryQuery& query) {
  std::shared_lock lock(app.library.lock);
  if (!app.library.open) return fail(not_configured());
  return library::run_library_query(app.library.open->library, query);
}

Result<library::LibraryEntry> get_library_entry(const App& app, std::string_view entry_id) {
  std::shared_lock lock(app.library.lock);
  if (!app.library.open) return fail(not_configured());
  auto found = library::find_library_entry(app.library.open->library.entries, entry_id);
  if (!found) return fail(CoreError{std::move(found.error())});
  // The found entry belongs to the library, so its view is built before the lock goes.
  return library::library_entry_view(**found);
}

Result<fs::path> resolve_entry_path(const App& app, std::string_view entry_id) {
  std::shared_lock lock(app.library.lock);
  if (!app.library.open) return fail(not_configured());
  const auto& lib = app.library.open->library;
  auto found = library::find_library_entry(lib.entries, entry_id);
  if (!found) return fail(CoreError{std::move(found.error())});
  auto joined = join_rel_path(lib.root, (*found)->rel_path);
  if (!joined) return fail(CoreError{LibraryError{joined.error()}});
  std::error_code ec;
  // The error code needs no check of its own: a missing file or a failed look yields a type other
  // than regular, and both end as NotFound.
  if (!fs::is_regular_file(fs::status(*joined, ec))) {
    return fail(CoreError{LibraryError{LibraryError::NotFound{std::string(entry_id)}}});
  }
  return std::move(*joined);
}

Result<FileHandleInfo> library_entry_handle(App& app, std::string_view entry_id) {
  // The read lock ends with this call, so the handle is registered without it.
  auto file = resolve_entry_path(app, entry_id);
  if (!file) return fail(std::move(file.error()));
  return register_file_handle(app.file_handles, *file, FileSource::Library);
}

Result<void> clear_library_thumbnails(const App& app) {
  std::shared_lock lock(app.library.lock);
  std::error_code ec;
  if (!app.library.open) {
    fs::remove_all(app.paths.cache_dir / library::kThumbsFolder, ec);
    return {};
  }
  // A reference into the open library, valid only while the lock is held, which therefore spans
  // the whole removal.
  const auto& dir = app.library.open->library.thumbnail_dir;
  fs::remove_all(dir, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return fail(CoreError{LibraryError{IoError{IoOp::Remove, dir, os_error_from(ec)}}});
  }
  return {};
}

}  // namespace veltro
