/*
 * Builds the programs view afresh for each request from the loaded catalog, the installations in
 * the state and the cached result of the last detection. Changes run through two stores: a rescan
 * replaces the detected-views cache, while preferred and manual installations go through the
 * state's update. Operations that answer with a list or a program build the view again after their
 * change, so the answer already contains it. An id missing from the current view is answered as
 * NotFound. Events go out only after the store behind them has been changed.
 */
#include "app/programs_ops.hpp"

#include <exception>
#include <system_error>
#include <variant>

#include <spdlog/spdlog.h>

#include "app/detect_ops.hpp"
#include "app/launch_ops.hpp"
#include "app/setup_ops.hpp"
#include "detect/text_path.hpp"
#include "install/recovery.hpp"
#include "install/staging_area.hpp"

namespace veltro {

namespace {

// The blocking work of an operation; an exception that escapes it is the
// worker's abnormal end, reported like the runtime would.
template <class F>
auto guarded(F&& work) -> decltype(work()) {
  // The return type is that of `work`, so `work` has to return a result that can be built from a
  // failed CoreError. Its own errors pass through unchanged; only exceptions are converted.
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(CoreError{CoreError::Internal{std::string("Arbeitsthread abgebrochen: ") + e.what()}});
  } catch (...) {
    return fail(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: unbekannter Fehler"}});
  }
}

CoreError not_found(EntityKind entity, std::string_view id) {
  return CoreError{CoreError::NotFound{entity, std::string(id)}};
}

// The pointer leads into `list`, so the list has to outlive it. Null means the id is not listed.
const ProgramView* find_program(const ProgramsList& list, std::string_view id) {
  for (const auto& p : list.programs) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// The home folder the views are displayed against.
std::optional<std::filesystem::path> view_home(const App& app) {
  // Without a detection environment there is no home folder either, and the callers pass that
  // absence on.
  return app.detect_env ? app.detect_env->system_dirs.home : std::nullopt;
}

// Returns a copy, so the callers work on it after the read of the state has ended.
std::vector<StoredInstallation> stored_installations(const App& app) {
  return app.state.read([](const PersistedState& s) { return s.installations; });
}

// A program with a setup link whose pack is loaded gets its scopes: every
// installation in a scope carries its id and, where setup cannot apply
// there, the scope's reason; the program carries the pack's status.
void join_setup(App& app, const Catalog& catalog, const std::vector<InstallationView>& views, ProgramView& view) {
  auto spec = std::find_if(catalog.programs.begin(), catalog.programs.end(),
                           [&](const ProgramSpec& p) { return p.id == view.id; });
  // A program that is not in the catalog, has no setup link or whose pack is not found keeps its
  // view unchanged: no scope ids and no setup status.
  if (spec == catalog.programs.end() || !spec->setup) return;
  auto pack = find_setup_pack(app, spec->setup->pack_id);
  if (!pack) return;
  std::vector<InstallationView> own;
  // `views` holds the installations of all programs; the scopes are resolved from this program's
  // own alone.
  for (const auto& v : views) {
    if (v.program_id == view.id) own.push_back(v);
  }
  const auto scopes = resolve_setup_scopes(*pack, installation_scope_inputs(app, own), setup_scope_env(app));
  for (const auto& scope : scopes) {
    for (auto& installation : view.installations) {
      const auto& ids = scope.installation_ids;
      if (std::find(ids.begin(), ids.end(), installation.id) == ids.end()) continue;
      installation.setup_scope_id = scope.scope_id;
      // An installation that already carries this problem does not get it a second time.
      if (scope.unsupported && !has_setup_not_supported(installation)) {
        installation.problems.push_back(InstallationProblem{InstallationProblem::SetupNotSupported{*scope.unsupported}});
      }
    }
  }
  // This runs even when no installation matched a scope, so a program with a loaded pack has a
  // status without being installed.
  view.setup_json = serialize_pack_status(setup_pack_status(*pack, scopes, app.setup_dir, view_home(app)));
}

// The active catalog, or an empty one while none is loaded.
const Catalog& catalog_of(const std::shared_ptr<const LoadedCatalog>& loaded) {
  // The static gives the reference something lasting to point at when no catalog is loaded.
  // Otherwise the reference leads into `loaded`, so the caller has to hold that shared pointer
  // while using the catalog.
  static const Catalog kEmpty;
  return loaded && loaded->catalog ? *loaded->catalog : kEmpty;
}

}  // namespace

HostPlatform host_platform(const App& app) { return HostPlatform{app.host.os, app.host.arch}; }

ProgramsList list_programs(App& app) {
  const auto loaded = app.catalog.current();
  // The same views feed the list and the join below, so the installation ids compared in
  // join_setup come from one collection.
  const auto views = collect_installations(app);
  const auto preferred = app.state.read([](const PersistedState& s) { return s.preferred; });
  auto list = list_programs(catalog_of(loaded), views, preferred, host_platform(app),
                            catalog_status_snapshot(app.catalog));
  for (auto& program : list.programs) join_setup(app, catalog_of(loaded), views, program);
  return list;
}

std::vector<InstallationView> collect_installations(App& app) {
  const auto stored = stored_installations(app);
  const auto loaded = app.catalog.current();
  return collect_installations(stored, read_detected_views(app), catalog_of(loaded), host_platform(app),
                               view_home(app));
}

std::vector<InstallationView> read_detected_views(const App& app) { return app.detected_views.copy(); }

std::vector<InstallationScopeInput> installation_scope_inputs(App& app,
                                                              const std::vector<InstallationView>& views) {
  return installation_scope_inputs(stored_installations(app), view_home(app), views);
}

Result<ProgramsList> rescan_programs(App& app, RescanNotice notice) {
  auto views = guarded([&]() -> Result<std::vector<InstallationView>> { return detect_installations(app); });
  if (!views) return fail(std::move(views.error()));
  // The cache is replaced before the event goes out, so a listener that asks for the list at once
  // reads the new views.
  app.detected_views.replace(std::move(*views));
  if (notice == RescanNotice::Announce) send_event(app.events, ProgramsChanged{ProgramsChangeReason::Rescanned});
  return list_programs(app);
}

tl::expected<void, InstallError> adopt_staging_in_own_programs_dir(const App& app,
                                                                   const std::filesystem::path& programs_root) {
  // Both paths are normalised as text and no link is resolved: "/d/./p" equals "/d/p", but a link
  // leading to the own folder counts as a different one.
  const auto own = fs_path_from_text(default_programs_dir(app.paths.data_dir)).lexically_normal();
  if (programs_root.lexically_normal() != own) return {};
  return adopt_staging_area(programs_root);
}

void recover_installs_after_crash(App& app) {
  const std::filesystem::path root = fs_path_from_text(settings_snapshot(app.settings).programs_dir);
  std::error_code ec;
  // symlink_status does not follow a link, so a link to a folder is no directory here. A missing
  // folder or a failed query ends the step in the same way, without a log line.
  if (root.empty() || !std::filesystem::is_directory(std::filesystem::symlink_status(root, ec))) return;
  // Adoption comes before recovery, and when it fails recovery is not attempted.
  if (auto adopted = adopt_staging_in_own_programs_dir(app, root); !adopted) {
    spdlog::warn("Aufräumen der Installationen nach Absturz: {}", install_error_text(adopted.error()));
    return;
  }
  auto recovered = recover_interrupted_installs(root, app.state);
  if (!recovered) spdlog::warn("Aufräumen der Installationen nach Absturz: {}", install_error_text(recovered.error()));
}

Result<ProgramView> set_preferred_installation(App& app, std::string_view program_id,
                                               std::string_view installation_id) {
  {
    // The pair is checked before the state is touched, so an unknown program or installation
    // leaves the stored preference as it was. The block releases this list before the update.
    const auto list = list_programs(app);
    const auto* program = find_program(list, program_id);
    if (program == nullptr) return fail(not_found(EntityKind::Program, program_id));
    const bool listed = std::any_of(program->installations.begin(), program->installations.end(),
                                    [&](const InstallationView& v) { return v.id == installation_id; });
    if (!listed) return fail(not_found(EntityKind::Installation, installation_id));
  }
  auto saved = app.state.update([&](PersistedState& state) {
    state.preferred[std::string(program_id)] = std::string(installation_id);
  });
  if (!saved) return fail(std::move(saved.error()));
  send_event(app.events, ProgramsChanged{ProgramsChangeReason::PreferredChanged});
  // The list is built again because the first one was made before the new preference was stored.
  // The program is looked up once more, as the catalog may have changed in between.
  const auto list = list_programs(app);
  const auto* program = find_program(list, program_id);
  if (program == nullptr) return fail(not_found(EntityKind::Program, program_id));
  return *program;
}

Result<InstallationView> record_manual_installation(App& app, std::string_view program_id,
                                                    const std::filesystem::path& chosen) {
  return guarded([&]() -> Result<InstallationView> {
           // `program` points into this catalog, so `loaded` has to stay alive until detection is
           // done.
           const auto loaded = app.catalog.current();
           const ProgramSpec* program = nullptr;
           if (loaded && loaded->catalog) {
             for (const auto& p : loaded->catalog->programs) {
               if (p.id == program_id) program = &p;
               if (program != nullptr) break;
             }
           }
           if (program == nullptr) return fail(not_found(EntityKind::Program, program_id));
           auto view = detect_chosen_path(*app.detect_env, *program, chosen);
           if (!view) return fail(std::move(view.error()));
           StoredManual record{view->id, std::string(program_id), chosen};
           auto saved = app.state.update([&](PersistedState& state) {
             // Removing the old record before appending keeps one per id and moves it to the end:
             // with records A, B, adding A again gives B, A.
             std::erase_if(state.manual_installations, [&](const StoredManual& m) { return m.id == record.id; });
             state.manual_installations.push_back(record);
           });
           if (!saved) return fail(std::move(saved.error()));
           return std::move(*view);
  });
}

Result<InstallationView> add_manual_installation(App& app, std::string_view program_id,
                                                 const std::filesystem::path& chosen) {
  auto view = record_manual_installation(app, program_id, chosen);
  if (!view) return view;
  // The record is already stored at this point, so a failed rescan returns an error without taking
  // it back. The rescan uses the default notice and therefore announces the change.
  if (auto rescanned = rescan_programs(app); !rescanned) return fail(std::move(rescanned.error()));
  return view;
}

Result<LaunchRecord> launch_program(App& app, const LaunchReq& req) {
  // `program` and `chosen` point into this list, which therefore lives until the launch has
  // returned.
  const auto list = list_programs(app);
  const auto* program = find_program(list, req.program_id);
  if (program == nullptr) return fail(not_found(EntityKind::Program, req.program_id));
  const InstallationView* chosen = nullptr;
  const auto& installations = program->installations;
  if (req.installation_id) {
    // A requested id has to match exactly; there is no fallback to another installation. Whether
    // it is launchable is not asked here.
    for (const auto& v : installations) {
      if (v.id == *req.installation_id) {
        chosen = &v;
        break;
      }
    }
    if (chosen == nullptr) return fail(not_found(EntityKind::Installation, *req.installation_id));
  } else {
    // A preferred id that is no longer listed leaves `chosen` null, and the search below takes the
    // first launchable installation in list order.
    if (program->preferred_installation_id) {
      for (const auto& v : installations) {
        if (v.id == *program->preferred_installation_id) {
          chosen = &v;
          break;
        }
      }
    }
    if (chosen == nullptr) {
      for (const auto& v : installations) {
        if (v.launchable) {
          chosen = &v;
          break;
        }
      }
    }
    if (chosen == nullptr) return fail(not_found(EntityKind::Installation, req.program_id));
  }
  std::vector<std::filesystem::path> files;
  // The handles are resolved before the start, in request order, so a single unknown handle means
  // that nothing is launched.
  for (const auto& handle : req.files) {
    auto path = lookup_file_handle(app.file_handles, handle);
    if (!path) return fail(not_found(EntityKind::FileHandle, handle));
    files.push_back(std::move(*path));
  }
  auto record = launch_installation(app, *chosen, files, req.mode);
  // A failed start names the program it was for.
  if (!record) {
    // Other kinds of error carry no program id and pass through unchanged.
    if (auto* launch = std::get_if<LaunchError>(&record.error().v)) launch->program_id = chosen->program_id;
  }
  return record;
}

}  // namespace veltro
