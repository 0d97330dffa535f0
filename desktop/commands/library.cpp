#include "commands/library.hpp"

#include "app/library_edit_ops.hpp"
#include "app/library_ops.hpp"
#include "app/library_read_ops.hpp"
#include "app/library_root_ops.hpp"
#include "app/library_scan_ops.hpp"
#include "files/handles.hpp"
#include "json/writer.hpp"
#include "library/query.hpp"
#include "library/request_json.hpp"
#include "library/root_inspect.hpp"
#include "library/status_json.hpp"

namespace veltro::commands {

namespace {

BlockingSubmit pool_of(shell::Runtime& runtime) {
  return [&runtime](std::function<void()> work) { runtime.spawn_blocking(std::move(work)); };
}

std::string entries_json(const std::vector<library::LibraryEntry>& entries) {
  json::Writer w;
  w.begin_array();
  for (const auto& entry : entries) library::write_library_entry(w, entry);
  w.end_array();
  return w.take();
}

std::string entry_json(const library::LibraryEntry& entry) {
  json::Writer w;
  library::write_library_entry(w, entry);
  return w.take();
}

}  // namespace

Reply library_status(App& app) { return library::library_status_json(veltro::library_status(app)); }

Reply library_choose_root(App& app, shell::Runtime& runtime, FolderDialog& dialog) {
  auto picked = dialog.pick_folder("Bibliotheksordner wählen", std::nullopt);
  if (!picked) return reject(std::move(picked.error()));
  if (!*picked) return std::string("null");
  auto candidate = inspect_root_candidate(app, **picked, pool_of(runtime));
  if (!candidate) return reject(candidate.error());
  return library::library_candidate_json(*candidate);
}

Reply library_use_root(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("library_use_root", req_json, library::read_use_root_request);
  if (!req) return tl::unexpected(std::move(req.error()));
  UseRootServices services;
  services.submit = pool_of(runtime);
  services.tasks.spawn = [&runtime](std::function<void()> task) { return runtime.spawn(std::move(task)); };
  auto status = use_library_root(app, *req, services);
  if (!status) return reject(status.error());
  return library::library_status_json(*status);
}

Reply library_scan(App& app, shell::Runtime& runtime, const ScanSink& send) {
  ScanReports reports;
  reports.started = [&send](const std::string& job_id) {
    json::Writer w;
    w.begin_object().member("type", "started").member("jobId", job_id).end_object();
    send(w.take());
  };
  reports.progress = [&send](std::uint32_t scanned, std::uint32_t found) {
    json::Writer w;
    w.begin_object().member("type", "progress").member("scanned", scanned).member("found", found).end_object();
    send(w.take());
  };
  reports.finished = [&send](const library::LibraryStatus& status) {
    json::Writer w;
    w.begin_object().member("type", "finished").key("status");
    library::write_library_status(w, status);
    w.end_object();
    send(w.take());
  };
  LibraryTasks tasks;
  tasks.spawn = [&runtime](std::function<void()> task) { return runtime.spawn(std::move(task)); };
  auto status = scan_library_job(app, reports, pool_of(runtime), tasks);
  if (!status) return reject(status.error());
  return library::library_status_json(*status);
}

Reply library_query(App& app, std::string_view req_json) {
  auto req = read_request("library_query", req_json, library::read_library_query);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto page = query_library(app, *req);
  if (!page) return reject(page.error());
  return library::library_page_json(*page);
}

Reply library_get(App& app, std::string_view req_json) {
  auto id = read_request("library_get", req_json, library::read_entry_id_request);
  if (!id) return tl::unexpected(std::move(id.error()));
  auto entry = get_library_entry(app, *id);
  if (!entry) return reject(entry.error());
  return entry_json(*entry);
}

Reply library_entry_handle(App& app, std::string_view req_json) {
  auto id = read_request("library_entry_handle", req_json, library::read_entry_id_request);
  if (!id) return tl::unexpected(std::move(id.error()));
  auto handle = veltro::library_entry_handle(app, *id);
  if (!handle) return reject(handle.error());
  return file_handle_info_json(*handle);
}

Reply library_import(App& app, std::string_view req_json) {
  auto req = read_request("library_import", req_json, library::read_import_request);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto imported = import_into_library(app, *req);
  if (!imported) return reject(imported.error());
  return entries_json(*imported);
}

Reply library_update_meta(App& app, std::string_view req_json) {
  auto req = read_request("library_update_meta", req_json, library::read_meta_patch_request);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto entry = update_library_meta(app, *req);
  if (!entry) return reject(entry.error());
  return entry_json(*entry);
}

Reply library_bulk_meta(App& app, std::string_view req_json) {
  auto req = read_request("library_bulk_meta", req_json, library::read_bulk_meta_request);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto changed = bulk_library_meta(app, *req);
  if (!changed) return reject(changed.error());
  return std::to_string(*changed);
}

Reply library_set_collections(App& app, std::string_view req_json) {
  auto req = read_request("library_set_collections", req_json, library::read_set_collections_request);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto status = set_library_collections(app, std::move(*req));
  if (!status) return reject(status.error());
  return library::library_status_json(*status);
}

Reply library_thumbnails_clear(App& app) {
  auto cleared = clear_library_thumbnails(app);
  if (!cleared) return reject(cleared.error());
  return std::string("null");
}

}  // namespace veltro::commands
