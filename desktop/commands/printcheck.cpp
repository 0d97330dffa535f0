/*
 * Reads the print-check requests, calls the matching print operation and writes its result as
 * JSON. A request that cannot be read is returned with the reader's own error; a failed operation
 * goes through `reject`. Analyse, plan and export exist twice: one overload supplies the real
 * collaborators (garment colours, pool runner, project folders, library refresh) and calls the
 * other, which takes them as arguments. These collaborators refer to the App and the Runtime, so
 * they are good only while both live.
 */
#include "commands/printcheck.hpp"

#include "app/brand_ops.hpp"
#include "app/library_ops.hpp"
#include "app/project_ops.hpp"
#include "printcheck/profiles_json.hpp"

namespace veltro::commands {

Reply printcheck_analyze(App& app, shell::Runtime& runtime, std::string_view req_json,
                         const GarmentColours& colours) {
  auto req = read_request("printcheck_analyze", req_json, read_print_analyze_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  // The runner joins the pool task before it returns, so the operation can treat pool work as an
  // ordinary call.
  const PrintServices services{
      [&runtime](std::function<void()> work) { return runtime.spawn_blocking(std::move(work)).join(); }, colours};
  auto report = analyze_print_file(app, *req, services);
  if (!report) return reject(report.error());
  return print_report_json(*report);
}

namespace {

// The first load of the brand kit reads files, so it goes to the blocking pool.
GarmentColours brand_colours(App& app, shell::Runtime& runtime) {
  return [&app, &runtime]() -> Result<std::vector<GarmentColor>> {
    // Two failures can come back: the outer one says the task ended abnormally and becomes an
    // internal error, the inner one is the kit's own and is passed on as it is. The task starts
    // when the returned function is called, not when it is built.
    auto joined = runtime.spawn_blocking([&app] { return brand_garment_colours(app); }).join();
    if (!joined) return fail(CoreError{CoreError::Internal{"Aufgabe abgebrochen: " + joined.error()}});
    return std::move(*joined);
  };
}

// The project's real folder (absolute), never its display path.
ProjectDirLookup project_folders(App& app) {
  return [&app](std::string_view project_id) -> Result<std::filesystem::path> {
    auto project = find_project_for_writing(app, project_id);
    if (!project) return fail(std::move(project.error()));
    return project->folder;
  };
}

}  // namespace

Reply printcheck_analyze(App& app, shell::Runtime& runtime, std::string_view req_json) {
  return printcheck_analyze(app, runtime, req_json, brand_colours(app, runtime));
}

Reply print_profiles_list(App& app) { return print_profiles_json(print_profiles_snapshot(app)); }

namespace {

BlockingRunner blocking_runner(shell::Runtime& runtime) {
  return [&runtime](std::function<void()> work) { return runtime.spawn_blocking(std::move(work)).join(); };
}

}  // namespace

Reply printcheck_overlay(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("printcheck_overlay", req_json, read_print_overlay_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto info = render_print_overlay_file(app, *req, blocking_runner(runtime));
  if (!info) return reject(info.error());
  return file_handle_info_json(*info);
}

Reply printcheck_plan(App& app, std::string_view req_json, const PrintServices& services) {
  auto req = read_request("printcheck_plan", req_json, read_print_export_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto plan = plan_print_export(app, *req, services);
  if (!plan) return reject(plan.error());
  return export_plan_json(*plan);
}

Reply printcheck_plan(App& app, shell::Runtime& runtime, std::string_view req_json) {
  return printcheck_plan(app, req_json, PrintServices{blocking_runner(runtime), brand_colours(app, runtime)});
}

Reply printcheck_export(App& app, std::string_view req_json, const PrintExportProgress& progress,
                        const PrintSaveDialog& dialog, const PrintExportServices& services) {
  auto req = read_request("printcheck_export", req_json, read_print_export_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  // Stays empty for any destination kind but Dialog.
  std::optional<std::filesystem::path> chosen;
  if (req->options.destination.kind == DestinationKind::Dialog) {
    // The name is settled before the dialog opens, so a request that yields none fails without
    // asking the user.
    auto name = print_export_default_name(app, *req, services.run_blocking);
    if (!name) return reject(name.error());
    auto picked = dialog(*name);
    if (!picked) return reject(std::move(picked.error()));
    // A dialog closed without a choice is an error reply here, Cancelled, and no export starts.
    if (!*picked) return reject(CoreError{Cancelled{}});
    chosen = std::move(**picked);
  }
  auto result = export_print_file(app, *req, chosen, progress, services);
  if (!result) return reject(std::move(result.error()));
  return print_export_result_json(*result);
}

Reply printcheck_export(App& app, shell::Runtime& runtime, std::string_view req_json,
                        const PrintExportProgress& progress, const PrintSaveDialog& dialog) {
  // The refresh is spawned and its handle dropped, so it may still run after the reply; the shared
  // pointer keeps the App alive until then. shared_from_this needs an App that is owned by a
  // shared_ptr.
  std::shared_ptr<App> shared = app.shared_from_this();
  const PrintExportServices services{
      blocking_runner(runtime), brand_colours(app, runtime), project_folders(app),
      [&runtime, shared] { (void)runtime.spawn([shared] { refresh_library_index(*shared); }); }};
  return printcheck_export(app, req_json, progress, dialog, services);
}

}  // namespace veltro::commands
