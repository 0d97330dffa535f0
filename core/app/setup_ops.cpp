/*
 * Finds out where a pack can be applied, how it stands there and what a setup would do. The
 * installations are narrowed to the pack's program, scopes are resolved from them and the
 * environment's folders, and both the status and the preview build on those scopes. A preview
 * leaves its plan in the plan store under the plan's id, which is how a later apply gets at it.
 * Once a setup is applied, its summary is kept in the state.
 */
#include "app/setup_ops.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/programs_ops.hpp"
#include "detect/env.hpp"
#include "detect/text_path.hpp"
#include "platform/running_programs.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

// Unset and empty count the same, so an empty variable never becomes an empty path. The value is
// copied into the path at once, as getenv's pointer need not stay valid.
std::optional<fs::path> env_folder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> home_of(const App& app) {
  return app.detect_env ? app.detect_env->system_dirs.home : std::nullopt;
}

// True as soon as one installation has a running program. The stored installations are copied out
// first, so the process checks run after the state read has ended.
bool scope_program_running(App& app, const std::vector<InstallationView>& installations) {
  const auto stored = app.state.read([](const PersistedState& s) { return s.installations; });
  for (const auto& view : installations) {
    auto own = std::find_if(stored.begin(), stored.end(), [&](const StoredInstallation& s) { return s.id == view.id; });
    if (own != stored.end()) {
      if (platform::is_program_running_under(own->path)) return true;
      // A stored installation is judged by its own path alone; its displayed location is not tried
      // as well.
      continue;
    }
    // The location is used just for these kinds; for others it may be no path at all, such as a
    // flatpak id.
    if (view.kind == InstallSource::System || view.kind == InstallSource::Steam ||
        view.kind == InstallSource::Manual) {
      if (platform::is_program_running_under(expand_home(view.location, home_of(app)))) return true;
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<const LoadedPacks> installed_packs(const App& app) { return app.setup_packs; }

Result<SetupPack> find_setup_pack(const App& app, std::string_view pack_id) {
  const auto packs = installed_packs(app);
  // Without loaded packs each id is unknown and ends in NotFound. A match is returned as a copy,
  // so the caller need not hold the pack list.
  if (packs) {
    for (const auto& pack : packs->packs) {
      if (pack.id == pack_id) return pack;
    }
  }
  return fail(CoreError{CoreError::NotFound{EntityKind::SetupScope, std::string(pack_id)}});
}

ScopeEnv setup_scope_env(const App& app) {
  // Read once: a change takes effect at the next start, like the other folders.
  static const std::optional<fs::path> inkscape_profile = env_folder("INKSCAPE_PROFILE_DIR");
  ScopeEnv env;
  env.os = app.host.os;
  // Without a detection environment these folders stay unset, while the system, the profile folder
  // and the state folder are still filled in.
  if (app.detect_env) {
    const auto& dirs = app.detect_env->system_dirs;
    env.home = dirs.home;
    env.appdata = dirs.appdata;
    env.local_appdata = dirs.local_appdata;
    env.xdg_config_home = dirs.xdg_config_home;
    env.xdg_data_home = dirs.xdg_data_home;
  }
  env.inkscape_profile_dir = inkscape_profile;
  env.state_dir = app.paths.data_dir;
  return env;
}

PackScopes setup_scopes_for_pack(App& app, const SetupPack& pack, const std::vector<InstallationView>& all) {
  PackScopes out;
  for (const auto& view : all) {
    if (!pack.program_id || view.program_id == *pack.program_id) out.installations.push_back(view);
  }
  // Resolved from the filtered list, so installations of other programs give this pack no scope.
  out.scopes = resolve_setup_scopes(pack, installation_scope_inputs(app, out.installations), setup_scope_env(app));
  return out;
}

PackScopes setup_scopes_for_pack(App& app, const SetupPack& pack) {
  return setup_scopes_for_pack(app, pack, collect_installations(app));
}

std::vector<PackStatus> list_pack_statuses(App& app) {
  std::vector<PackStatus> out;
  const auto packs = installed_packs(app);
  if (!packs) return out;
  // Collected once and shared by all packs; the overload without a list would collect again for
  // each pack.
  const auto all = collect_installations(app);
  for (const auto& pack : packs->packs) {
    auto scopes = setup_scopes_for_pack(app, pack, all);
    out.push_back(setup_pack_status(pack, scopes.scopes, app.setup_dir, home_of(app)));
  }
  return out;
}

Result<PackStatus> pack_status_for(App& app, std::string_view pack_id) {
  auto pack = find_setup_pack(app, pack_id);
  if (!pack) return fail(std::move(pack.error()));
  auto scopes = setup_scopes_for_pack(app, *pack);
  return setup_pack_status(*pack, scopes.scopes, app.setup_dir, home_of(app));
}

Result<SetupPlan> preview_setup(App& app, std::string_view pack_id, std::string_view scope_id) {
  auto pack = find_setup_pack(app, pack_id);
  if (!pack) return fail(std::move(pack.error()));
  auto found = setup_scopes_for_pack(app, *pack);
  // Scopes are resolved afresh here, so a scope id from an earlier listing can end in NotFound
  // when the installations have changed since.
  auto scope = std::find_if(found.scopes.begin(), found.scopes.end(),
                            [&](const ResolvedScope& s) { return s.scope_id == scope_id; });
  if (scope == found.scopes.end()) {
    return fail(CoreError{CoreError::NotFound{EntityKind::SetupScope, std::string(scope_id)}});
  }
  std::vector<InstallationView> installations;
  for (const auto& view : found.installations) {
    const bool in_scope =
        std::find(scope->installation_ids.begin(), scope->installation_ids.end(), view.id) != scope->installation_ids.end();
    const bool seen = std::any_of(installations.begin(), installations.end(),
                                  [&](const InstallationView& v) { return v.id == view.id; });
    // Each id is taken once, the first view winning: views a, b, a in a scope that holds only a
    // give a single a.
    if (in_scope && !seen) installations.push_back(view);
  }

  SetupPlanInput in;
  for (const auto& view : installations) {
    // The first known version counts, in list order and without comparing: none, 1.2, 1.3 gives
    // 1.2. When no view has one, it stays unset.
    if (view.version) {
      in.program_version = view.version;
      break;
    }
  }
  if (auto library = settings_snapshot(app.settings).library_root) in.library_root = fs_path_from_text(*library);
  // The input only points at the pack and the scope, both locals of this function, so it must not
  // be used after they are gone.
  in.pack = &*pack;
  in.scope = &*scope;
  in.setup_dir = app.setup_dir;
  in.os = app.host.os;
  in.program_running = scope_program_running(app, installations);
  in.home = home_of(app);
  auto plan = build_setup_plan(in);
  if (!plan) return fail(CoreError{std::move(plan.error())});
  // The store gets a copy before the plan is moved out to the caller; the other order would store
  // a moved-from plan.
  app.setup_plans.insert(plan->plan_id, SetupPlanRecord{*plan});
  return std::move(*plan);
}

void record_setup_in_state(App& app, const SetupRecord& record) {
  // The status is stored as its text name; an undo later overwrites it with "undone".
  StoredSetup stored{record.setup_id,
                     record.pack_id,
                     record.program_id,
                     record.scope_id,
                     record.pack_version,
                     record.applied_at,
                     std::string(setup_record_status_name(record.status)),
                     record.files_written,
                     record.backups_taken};
  // A failed save leaves memory and file unchanged; the manifest stays the record.
  (void)app.state.update([&](PersistedState& state) {
    // Erasing first makes recording the same setup twice harmless: one entry remains, at the end
    // of the list.
    std::erase_if(state.setups, [&](const StoredSetup& s) { return s.setup_id == stored.setup_id; });
    state.setups.push_back(stored);
  });
}

}  // namespace veltro
