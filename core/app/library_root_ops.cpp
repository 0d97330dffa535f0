/*
 * Makes a picked folder the open library in two calls: inspection remembers it under a candidate
 * id, and use finds it by that id, opens and records it, then installs it in the slot. Disk work
 * goes through the caller's submit, whose result has two layers: the outer fails when the worker
 * was lost, the inner carries the step's own error. The slot changes last, so a failure in any
 * earlier step leaves the previous library open.
 */
#include "app/library_root_ops.hpp"

#include <mutex>

#include "library/root_init.hpp"
#include "paths/names.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

// An empty home folder is passed on as none, not as an empty path.
std::optional<fs::path> home_of(const App& app) {
  if (app.paths.home_dir.empty()) return std::nullopt;
  return app.paths.home_dir;
}

library::AppFolders app_folders(const App& app) {
  return library::AppFolders{app.paths.data_dir, app.paths.config_dir, app.paths.cache_dir, app.paths.logs_dir};
}

CoreError worker_lost(const std::string& reason) {
  return CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " + reason}};
}

// The blocking half: nothing is recorded until the library opened.
Result<library::OpenLibrary> open_and_record(App& app, const fs::path& root, bool initialize,
                                             const UseRootServices& services) {
  const auto dirs = collect_system_dirs();
  // The probe answers with the error itself, so a value here means the folder is refused.
  if (auto invalid = library::probe_library_root(root, app_folders(app), app.host.os, dirs.program_files)) {
    return fail(CoreError{std::move(*invalid)});
  }
  if (initialize) {
    if (auto made = library::initialize_library_root(root); !made) return fail(CoreError{std::move(made.error())});
  }
  // The last argument marks the root as just chosen, so one without .veltro is not refused as
  // missing when no initialisation was asked for. Each early return below drops the opened library
  // before it reaches the slot.
  auto opened = open_library(app, root, services.tasks, true);
  if (!opened) return fail(std::move(opened.error()));
  const std::string text = path_text(root);
  auto saved = app.settings.modify([&](Settings& s) -> Result<void> {
    s.library_root = text;
    return {};
  });
  if (!saved) return fail(std::move(saved.error()));
  auto recorded = app.state.update([&](PersistedState& s) { s.library_root = root; });
  if (!recorded) return fail(std::move(recorded.error()));
  if (services.recorded) services.recorded();
  return opened;
}

}  // namespace

Result<library::LibraryCandidate> inspect_root_candidate(App& app, const fs::path& root, const BlockingSubmit& submit) {
  library::InspectInputs inputs;
  inputs.folders = app_folders(app);
  inputs.os = app.host.os;
  inputs.home = home_of(app);
  auto inspected = run_blocking_step(submit, [&] {
    // Filled in on the worker, as the system folders are collected there too; `inputs` is captured
    // by reference and must outlive the step.
    inputs.program_files = collect_system_dirs().program_files;
    return library::inspect_library_root(root, inputs);
  });
  if (!inspected) return fail(worker_lost(inspected.error()));
  if (!*inspected) return fail(CoreError{std::move(inspected->error())});
  // Reached only after a successful inspection, so a refused folder never gets an id that can be
  // used.
  app.library_candidates.remember((*inspected)->candidate_id, root);
  return std::move(**inspected);
}

Result<library::LibraryStatus> use_library_root(App& app, const library::UseRootRequest& req,
                                                const UseRootServices& services) {
  auto root = app.library_candidates.find(req.candidate_id);
  if (!root) return fail(CoreError{CoreError::NotFound{EntityKind::Plan, req.candidate_id}});
  // Two calls at once would each record their root and install their
  // library in an order of their own; one after the other they agree.
  std::lock_guard serial(app.library.root_change);
  auto opened = run_blocking_step(services.submit, [&] { return open_and_record(app, *root, req.initialize, services); });
  if (!opened) return fail(worker_lost(opened.error()));
  if (!*opened) return fail(std::move(opened->error()));
  // Taken before the move below empties `opened`, so it shows the library as opened, not as
  // refreshed.
  auto status = library::library_status_snapshot((*opened)->library, home_of(app));
  install_library(app, std::move(**opened));
  // Sent after the install, so a page that asks again on the event finds the new library.
  send_event(app.events, LibraryChanged{0, LibraryChangeReason::RootChanged});
  send_event(app.events, ProjectsChanged{std::nullopt});
  // A queued refresh must not keep the App alive; once the App is gone, the task does nothing.
  std::weak_ptr<App> weak = app.weak_from_this();
  auto refresh = [weak] {
    auto strong = weak.lock();
    if (!strong) return;
    refresh_library_index(*strong);
    send_event(strong->events, LibraryChanged{0, LibraryChangeReason::Scan});
  };
  // Without a spawn, or when it answers false, the refresh runs here, still under the root change
  // lock, and the call returns only after it.
  if (!services.tasks.spawn || !services.tasks.spawn(refresh)) refresh();
  return status;
}

}  // namespace veltro
