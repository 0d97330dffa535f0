#include "app/library_pack_ops.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "app/library_ops.hpp"
#include "error/convert.hpp"
#include "library/classify.hpp"
#include "library/entry_view.hpp"
#include "library/pack_export.hpp"
#include "library/pack_read.hpp"
#include "library/root_reach.hpp"
#include "settings/settings.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackJobKey = "library:pack";

CoreError not_configured() { return CoreError{LibraryError{LibraryError::NotConfigured{}}}; }

// The root of the open library and which opening it is, copied under a short read lock.
struct OpenRoot {
  fs::path root;
  std::uint64_t generation = 0;
};

Result<OpenRoot> open_root(App& app) {
  std::shared_lock lock(app.library.lock);
  if (!app.library.open) return fail(not_configured());
  return OpenRoot{app.library.open->library.root, app.library.open->library.generation};
}

// A lost worker leaves the job handle unfinished, which the registry records.
CoreError worker_lost(const std::string& why) { return CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " + why}}; }

// A failed pack job ends with its error (cancelled when it was cancelled).
CoreError end_failed(JobHandle& job, LibraryError failure) {
  CoreError error{std::move(failure)};
  fail_job(std::move(job), to_app_error(error));
  return error;
}

}  // namespace

Result<FileHandleInfo> export_library_pack(App& app, const library::PackExportRequest& req, const fs::path& target,
                                           const PackEventSink& events, const BlockingSubmit& submit) {
  library::PackExportInput input;
  {
    std::shared_lock lock(app.library.lock);
    if (!app.library.open) return fail(not_configured());
    const auto& lib = app.library.open->library;
    for (const auto& id : req.entry_ids) {
      auto entry = library::find_library_entry(lib.entries, id);
      if (!entry) return fail(CoreError{std::move(entry.error())});
      input.rel_paths.push_back((*entry)->rel_path);
    }
    input.root = lib.root;
  }
  auto job = start_job(app.jobs, JobKind::PackExport, req.title, std::string(kPackJobKey), true);
  if (!job) return fail(std::move(job.error()));
  if (events) {
    events(library::PackEvent{library::PackEvent::Type::Started, job->id(), 0,
                              static_cast<std::uint32_t>(std::min<std::size_t>(input.rel_paths.size(), UINT32_MAX))});
  }
  input.target = target;
  input.include_sidecars = req.include_sidecars.value_or(true);
  input.title = req.title;
  input.created_by = settings_snapshot(app.settings).profile.display_name;
  input.app_version = app.app_version;
  input.progress = events;
  input.cancel = job->token();

  auto exported = run_blocking_step(submit, [&input] { return library::export_pack(input); });
  if (!exported) return fail(worker_lost(exported.error()));
  if (!*exported) return fail(end_failed(*job, std::move(exported->error())));
  if (events) events(library::PackEvent{library::PackEvent::Type::Finished, "", 0, 0});
  auto handle = register_file_handle(app.file_handles, target, FileSource::Export);
  if (!handle) return fail(std::move(handle.error()));  // the job ends as failed with its handle
  complete_job(std::move(*job), JobResult{JobResult::File{*handle}});
  return *handle;
}

Result<library::PackInspection> inspect_library_pack(App& app, const std::string& handle_id, const BlockingSubmit& submit) {
  auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return fail(CoreError{CoreError::NotFound{EntityKind::FileHandle, handle_id}});
  auto root = open_root(app);
  if (!root) return fail(std::move(root.error()));
  auto inspected = run_blocking_step(submit, [&]() -> tl::expected<library::PackInspection, LibraryError> {
    auto pack = library::read_pack(*path);
    if (!pack) return tl::unexpected(pack.error());
    library::PackInspection out;
    out.handle_id = handle_id;
    for (const auto& entry : pack->manifest.entries) {
      const auto extension = library::lower_extension(entry.rel_path);
      out.entries.push_back({entry.rel_path,
                             std::string(library::library_kind_json(library::kind_from_extension(extension.value_or("")))),
                             entry.size, library::pack_entry_state(root->root, entry)});
      out.total_bytes += entry.size;
    }
    out.manifest = std::move(pack->manifest);
    out.manifest.entries.clear();
    return out;
  });
  if (!inspected) return fail(worker_lost(inspected.error()));
  if (!*inspected) return fail(CoreError{std::move(inspected->error())});
  return std::move(**inspected);
}

Result<library::PackImportResult> import_library_pack(App& app, const std::string& handle_id,
                                                      library::ConflictPolicy policy, const PackEventSink& events,
                                                      const BlockingSubmit& submit) {
  auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return fail(CoreError{CoreError::NotFound{EntityKind::FileHandle, handle_id}});
  auto open = open_root(app);
  if (!open) return fail(std::move(open.error()));
  const std::uint64_t generation = open->generation;
  auto job = start_job(app.jobs, JobKind::PackImport, handle_id, std::string(kPackJobKey), true);
  if (!job) return fail(std::move(job.error()));
  if (events) events(library::PackEvent{library::PackEvent::Type::Started, job->id(), 0, 0});
  const CancellationToken token = job->token();
  // Each entry's writes obey the guard of edits and imports: the write lock,
  // and an edit counted for an entry written, so a scan that walked before
  // them is walked again and one across a re-import of the same pack is not.
  // Once the library was closed (its folder went, another was chosen)
  // nothing more is written into the folder, nor while it is out of reach.
  const library::LibraryWrites guard =
      [&app, generation](const library::EntryWrites& writes) -> tl::expected<void, LibraryError> {
    std::unique_lock lock(app.library.lock);
    if (!app.library.open || app.library.open->library.generation != generation) {
      return tl::unexpected(LibraryError{LibraryError::NotConfigured{}});
    }
    if (auto writable = library::check_library_writable(app.library.open->library); !writable) return writable;
    auto wrote = writes();
    // A failure may come after part of the entry was written.
    if (!wrote || *wrote) ++app.library.open->library.edit_serial;
    if (!wrote) return tl::unexpected(std::move(wrote.error()));
    return {};
  };
  auto imported = run_blocking_step(submit,
                                    [&] { return library::import_pack(open->root, *path, policy, events, token, guard); });
  if (!imported) return fail(worker_lost(imported.error()));
  if (!*imported) return fail(end_failed(*job, std::move(imported->error())));
  const library::PackImportResult counts = **imported;
  if (events) events(library::PackEvent{library::PackEvent::Type::Finished, "", 0, 0});
  complete_job(std::move(*job), JobResult{});
  refresh_library_index(app);
  LibraryChanged changed;
  changed.reason = LibraryChangeReason::PackImport;
  changed.changed_count = counts.imported + counts.renamed + counts.overwritten;
  send_event(app.events, changed);
  return counts;
}

}  // namespace veltro
