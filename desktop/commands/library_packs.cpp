#include "commands/library_packs.hpp"

#include <fmt/format.h>

#include "app/library_pack_ops.hpp"
#include "files/handles.hpp"
#include "library/pack_export.hpp"
#include "library/pack_json.hpp"
#include "paths/names.hpp"
#include "save_target.hpp"

namespace veltro::commands {

namespace {

BlockingSubmit pool_of(shell::Runtime& runtime) {
  return [&runtime](std::function<void()> work) { runtime.spawn_blocking(std::move(work)); };
}

PackEventSink event_sink(const PackSink& send) {
  if (!send) return {};
  return [send](const library::PackEvent& event) { send(library::pack_event_json(event)); };
}

}  // namespace

Reply library_pack_export(App& app, shell::Runtime& runtime, std::string_view req_json, const PackSink& send,
                          const PackSaveDialog& dialog) {
  auto req = read_request("library_pack_export", req_json, library::read_pack_export_request);
  if (!req) return tl::unexpected(std::move(req.error()));
  // A name typed without ".veltropack" gets it; the dialog is asked again
  // before a file of that name is replaced.
  auto chosen = shell::choose_save_target(dialog, fmt::format("{}.veltropack", sanitize_file_name(req->title)),
                                          library::pack_target_with_extension);
  if (!chosen) return reject(chosen.error());
  if (!*chosen) return std::string("null");
  auto handle = export_library_pack(app, *req, **chosen, event_sink(send), pool_of(runtime));
  if (!handle) return reject(handle.error());
  return file_handle_info_json(*handle);
}

Reply library_pack_inspect(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto handle_id = read_request("library_pack_inspect", req_json, library::read_pack_inspect_request);
  if (!handle_id) return tl::unexpected(std::move(handle_id.error()));
  auto inspection = inspect_library_pack(app, *handle_id, pool_of(runtime));
  if (!inspection) return reject(inspection.error());
  return library::pack_inspection_json(*inspection);
}

Reply library_pack_import(App& app, shell::Runtime& runtime, std::string_view req_json, const PackSink& send) {
  auto req = read_request("library_pack_import", req_json, library::read_pack_import_request);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto counts = import_library_pack(app, req->handle_id, req->policy, event_sink(send), pool_of(runtime));
  if (!counts) return reject(counts.error());
  return library::pack_import_result_json(*counts);
}

}  // namespace veltro::commands
