/*
 * Changes the open library under its write lock. The edits share one order: lock, check that a
 * library is open and writable, apply the change, copy the answer out, unlock, and only then send
 * the change event. An error returns before the event, so listeners hear only of edits that
 * succeeded. Imports first resolve their file handles and the author's name, before taking the
 * lock.
 */
#include "app/library_edit_ops.hpp"

#include <mutex>
#include <shared_mutex>

#include "library/collections.hpp"
#include "library/meta_rules.hpp"
#include "library/root_reach.hpp"
#include "util/time.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

CoreError not_configured() { return CoreError{LibraryError{LibraryError::NotConfigured{}}}; }

std::optional<fs::path> home_of(const App& app) {
  if (app.paths.home_dir.empty()) return std::nullopt;
  return app.paths.home_dir;
}

// Called after the lock's scope has ended: a listener that reads the library on this thread could
// not take the lock while the edit still held it.
void announce(const App& app, LibraryChangeReason reason, std::uint32_t count) {
  send_event(app.events, LibraryChanged{count, reason});
}

}  // namespace

Result<library::LibraryEntry> update_library_meta(App& app, const library::MetaPatchRequest& req) {
  library::LibraryEntry view;
  {
    std::unique_lock lock(app.library.lock);
    if (!app.library.open) return fail(not_configured());
    auto& lib = app.library.open->library;
    if (auto writable = library::check_library_writable(lib); !writable) return fail(CoreError{writable.error()});
    auto found = library::refresh_entry_from_sidecar(lib, req.entry_id);
    if (!found) return fail(CoreError{std::move(found.error())});
    // A copy, so a patch that is refused halfway leaves the entry in the library as it was.
    library::SidecarMeta meta = (*found)->meta;
    if (auto patched = library::apply_meta_patch(lib.file, meta, req.patch); !patched) {
      return fail(CoreError{std::move(patched.error())});
    }
    // Set after the patch and before the save, so the stored time is that of this edit.
    meta.updated_at = now_rfc3339();
    if (auto saved = library::save_entry_meta(lib, req.entry_id, std::move(meta)); !saved) {
      return fail(CoreError{std::move(saved.error())});
    }
    // Looked up again after the save rather than through `found`. The dereference relies on the
    // entry still being there, as it was refreshed under this same lock. The view must be built
    // before the lock goes.
    view = library::library_entry_view(**library::find_library_entry(lib.entries, req.entry_id));
  }
  announce(app, LibraryChangeReason::Meta, 1);
  return view;
}

Result<std::uint32_t> bulk_library_meta(App& app, const library::BulkMetaEdit& edit) {
  std::uint32_t changed = 0;
  {
    std::unique_lock lock(app.library.lock);
    if (!app.library.open) return fail(not_configured());
    auto& lib = app.library.open->library;
    if (auto writable = library::check_library_writable(lib); !writable) return fail(CoreError{writable.error()});
    auto counted = library::bulk_edit_meta(lib, edit);
    if (!counted) return fail(CoreError{std::move(counted.error())});
    changed = *counted;
  }
  // An edit that changed no file succeeds with 0 and sends no event.
  if (changed > 0) announce(app, LibraryChangeReason::Meta, changed);
  return changed;
}

Result<library::LibraryStatus> set_library_collections(App& app, std::vector<library::Collection> collections) {
  library::LibraryStatus status;
  {
    std::unique_lock lock(app.library.lock);
    if (!app.library.open) return fail(not_configured());
    auto& lib = app.library.open->library;
    if (auto writable = library::check_library_writable(lib); !writable) return fail(CoreError{writable.error()});
    if (auto replaced = library::replace_collections(lib, std::move(collections)); !replaced) {
      return fail(CoreError{std::move(replaced.error())});
    }
    status = library::library_status_snapshot(lib, home_of(app));
  }
  // Sent on every success with a count of 0, even if the new list equals the old one.
  announce(app, LibraryChangeReason::Meta, 0);
  return status;
}

Result<std::vector<library::LibraryEntry>> import_into_library(App& app, const library::ImportRequest& req,
                                                               const library::ImportHooks& hooks) {
  // Every handle is resolved before anything is imported: with three handles and the second
  // unknown, the call fails naming the second and no file is taken in.
  std::vector<fs::path> sources;
  for (const auto& id : req.handle_ids) {
    auto path = lookup_file_handle(app.file_handles, id);
    if (!path) return fail(CoreError{CoreError::NotFound{EntityKind::FileHandle, id}});
    sources.push_back(std::move(*path));
  }
  // Read before the library lock is taken, so the two are not held together.
  const std::string author = settings_snapshot(app.settings).profile.display_name;
  std::vector<library::LibraryEntry> imported;
  {
    std::unique_lock lock(app.library.lock);
    if (!app.library.open) return fail(not_configured());
    auto& lib = app.library.open->library;
    if (auto writable = library::check_library_writable(lib); !writable) return fail(CoreError{writable.error()});
    auto done = library::import_files(lib, sources, req.subfolder, req.meta, author, hooks);
    if (!done) return fail(CoreError{std::move(done.error())});
    imported = std::move(*done);
  }
  // The count is capped at UINT32_MAX; a bare cast would wrap, turning 4294967297 files into 1. An
  // import that yields no entries is still announced, with 0.
  announce(app, LibraryChangeReason::Import,
           static_cast<std::uint32_t>(std::min<std::size_t>(imported.size(), UINT32_MAX)));
  return imported;
}

}  // namespace veltro
