#include "app/install_ops.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/programs_ops.hpp"
#include "platform/running_programs.hpp"
#include "util/time.hpp"

namespace veltro {

Result<InstallPlan> build_install_plan(App& app, const InstallPreviewReq& req) {
  InstallPlanInputs inputs;
  inputs.catalog = app.catalog.current();
  inputs.settings = settings_snapshot(app.settings);
  inputs.installations = collect_installations(app);
  inputs.host = host_platform(app);
  inputs.policy = *app.download_policy;
  inputs.data_dir = app.paths.data_dir;
  inputs.home = app.detect_env ? app.detect_env->system_dirs.home : std::nullopt;
  if (app.volume_probe) inputs.volumes = app.volume_probe.get();

  auto record = build_install_plan(inputs, req);
  if (!record) return fail(std::move(record.error()));
  InstallPlan plan = record->plan;
  app.install_plans.insert(plan.plan_id, std::move(*record));
  return plan;
}

namespace {

constexpr std::string_view kIdField = "installationId";

std::optional<StoredInstallation> find_stored(const App& app, std::string_view id) {
  return app.state.read([&](const PersistedState& s) -> std::optional<StoredInstallation> {
    for (const auto& stored : s.installations) {
      if (stored.id == id) return stored;
    }
    return std::nullopt;
  });
}

// The installation leaves the state, with every preferred entry naming it.
Result<void> forget_stored(App& app, const std::string& id) {
  return app.state.update([&](PersistedState& copy) {
    std::erase_if(copy.installations, [&](const StoredInstallation& s) { return s.id == id; });
    std::erase_if(copy.preferred, [&](const auto& entry) { return entry.second == id; });
  });
}

Result<void> forget_manual(App& app, const std::string& id) {
  return app.state.update([&](PersistedState& copy) -> Result<void> {
    const bool known = std::any_of(copy.manual_installations.begin(), copy.manual_installations.end(),
                                   [&](const StoredManual& m) { return m.id == id; });
    if (!known) {
      return fail(invalid_input_error(kIdField, "Nur Veltro-Installationen und manuell hinzugefügte lassen sich vergessen"));
    }
    std::erase_if(copy.manual_installations, [&](const StoredManual& m) { return m.id == id; });
    std::erase_if(copy.preferred, [&](const auto& entry) { return entry.second == id; });
    return {};
  });
}

}  // namespace

void mark_setups_undone_for(App& app, const std::filesystem::path& folder) {
  mark_setups_undone_in(app.setup_dir, folder, now_rfc3339());
}

Result<void> remove_installation(App& app, const InstallationRemoveReq& req) {
  app.wait_for_recovery();
  const std::string& id = req.installation_id;
  const auto stored = find_stored(app, id);

  if (!stored) {
    if (req.mode == RemoveMode::DeleteFiles) {
      const auto detected = read_detected_views(app);
      const bool found = std::any_of(detected.begin(), detected.end(),
                                     [&](const InstallationView& v) { return v.id == id; });
      if (found) return fail(invalid_input_error(kIdField, "Von Veltro Studio nicht installierte Programme werden nie gelöscht"));
      return fail(CoreError{CoreError::NotFound{EntityKind::Installation, id}});
    }
    if (auto forgotten = forget_manual(app, id); !forgotten) return forgotten;
  } else {
    if (req.mode == RemoveMode::DeleteFiles) {
      auto deleted = delete_installation_folder(
          *stored, [](const std::filesystem::path& folder) { return platform::is_program_running_under(folder); });
      if (!deleted) return deleted;
      mark_setups_undone_for(app, stored->path);
    }
    if (auto forgotten = forget_stored(app, id); !forgotten) return forgotten;
    if (req.mode == RemoveMode::DeleteFiles) remove_empty_program_folder(*stored);
  }
  send_event(app.events, ProgramsChanged{ProgramsChangeReason::Removed});
  return {};
}

}  // namespace veltro
