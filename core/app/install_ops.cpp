/*
 * Plans, runs and removes installations against the App's state. A preview stores its plan record
 * under the plan id; starting an install takes that record out again, runs the pipeline as a job
 * and commits through the disk operations it is given. Removal picks its path by whether the id is
 * in the state's own installations, was added by hand, or is neither. Files are dealt with before
 * the state forgets an entry, and the change event goes out only after everything before it has
 * succeeded.
 */
#include "app/install_ops.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/programs_ops.hpp"
#include "error/convert.hpp"
#include "install/job_progress.hpp"
#include "install/journal.hpp"
#include "install/staging_area.hpp"
#include "install/swap.hpp"
#include "install/target_folder.hpp"
#include "platform/running_programs.hpp"
#include "settings/store.hpp"
#include "util/time.hpp"

namespace veltro {

// Gathers copies of what the planner needs and hands them to the overload that takes the inputs,
// so the planning itself does not reach into the App.
Result<InstallPlan> build_install_plan(App& app, const InstallPreviewReq& req) {
  InstallPlanInputs inputs;
  inputs.catalog = app.catalog.current();
  inputs.settings = settings_snapshot(app.settings);
  inputs.installations = collect_installations(app);
  // Only the paths leave the read callback, as copies, so nothing refers to the state once it
  // returns.
  inputs.recorded_folders = app.state.read([](const PersistedState& s) {
    std::vector<std::filesystem::path> folders;
    for (const auto& stored : s.installations) folders.push_back(stored.path);
    return folders;
  });
  inputs.host = host_platform(app);
  inputs.policy = *app.download_policy;
  inputs.data_dir = app.paths.data_dir;
  inputs.home = app.detect_env ? app.detect_env->system_dirs.home : std::nullopt;
  // A borrowed pointer: the App keeps the probe, and the inputs live only for this call. Without a
  // probe the field keeps its default.
  if (app.volume_probe) inputs.volumes = app.volume_probe.get();

  auto record = build_install_plan(inputs, req);
  if (!record) return fail(std::move(record.error()));
  // Copied out first because the record is moved into the store next; the key is read from this
  // copy, not from the record being moved.
  InstallPlan plan = record->plan;
  app.install_plans.insert(plan.plan_id, std::move(*record));
  return plan;
}

namespace {

constexpr std::string_view kIdField = "installationId";

// Returns a copy, so callers can go on using it after the entry has been erased from the state.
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
  // Both lists change in one update, so no preferred entry is left naming an installation that has
  // gone.
  return app.state.update([&](PersistedState& copy) {
    std::erase_if(copy.installations, [&](const StoredInstallation& s) { return s.id == id; });
    std::erase_if(copy.preferred, [&](const auto& entry) { return entry.second == id; });
  });
}

Result<void> forget_manual(App& app, const std::string& id) {
  return app.state.update([&](PersistedState& copy) -> Result<void> {
    const bool known = std::any_of(copy.manual_installations.begin(), copy.manual_installations.end(),
                                   [&](const StoredManual& m) { return m.id == id; });
    // Checked before either erase, so a refused id changes nothing, not even a preferred entry
    // that names it. An installation that was merely detected ends here too, as it is not in the
    // manual list.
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

// Four cases follow from the stored record and the mode. Stored and forget: only the state
// changes. Stored and delete: folder, setups, state, then the program folder if empty. Not stored
// and forget: the manual list is tried. Not stored and delete: always an error, and no file is
// touched.
Result<void> remove_installation(App& app, const InstallationRemoveReq& req) {
  app.wait_for_recovery();
  const std::string& id = req.installation_id;
  const auto stored = find_stored(app, id);

  if (!stored) {
    if (req.mode == RemoveMode::DeleteFiles) {
      // The detected programs are read only to choose the error: a detected id is refused as
      // invalid input, any other is NotFound.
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
      // A failed delete returns before the state is touched, so the installation stays listed and
      // the removal can be tried again.
      if (!deleted) return deleted;
      mark_setups_undone_for(app, stored->path);
    }
    if (auto forgotten = forget_stored(app, id); !forgotten) return forgotten;
    if (req.mode == RemoveMode::DeleteFiles) remove_empty_program_folder(*stored);
  }
  send_event(app.events, ProgramsChanged{ProgramsChangeReason::Removed});
  return {};
}

InstallDiskOps managed_install_disk_ops() {
  InstallDiskOps ops;
  ops.commit = [](StateStore& state, std::string_view job_id, const InstallPlanRecord& plan,
                  const std::filesystem::path& staging, const StoredInstallation& installation) {
    return commit_staged_install(SwapContext{job_id, state}, plan, staging, installation);
  };
  ops.remove_leftovers = remove_install_leftovers;
  return ops;
}

// From the take onwards the plan is used up: a run refused for its consent, say, needs a new
// preview before the next start. Once the job exists, each error return goes through `failed`, so
// the job ends together with the call.
Result<InstallationView> start_install(App& app, const InstallStartReq& req, InstallEventSink on_event,
                                       const BlockingSubmit& blocking, const InstallDiskOps& disk) {
  app.wait_for_recovery();
  auto taken = app.install_plans.take(req.plan_id);
  // A plan id that was never stored and one already taken give the same PlanExpired error.
  if (!taken) return fail(CoreError{PlanExpired{req.plan_id}});
  const InstallPlanRecord record = std::move(*taken);

  auto started = start_job(app.jobs, JobKind::Install, record.plan.program_name, "install:" + record.program_id, true);
  // Returned directly, not through `failed`, since there is no job to end yet.
  if (!started) return fail(std::move(started.error()));
  JobHandle job = std::move(*started);
  const Settings settings = settings_snapshot(app.settings);

  // Ends the job and returns the same error to the caller. It moves the job handle away, so it may
  // run once only, and its result must be returned at once.
  auto failed = [&job](InstallError error) -> Result<InstallationView> {
    CoreError core{std::move(error)};
    fail_job(std::move(job), to_app_error(core));
    return fail(std::move(core));
  };
  if (auto consent = check_install_consent(req.consent, record); !consent) return failed(std::move(consent.error()));
  // A cancel that arrived since the job started is honoured here, before the staging area is
  // claimed.
  if (job.is_cancelled()) return failed(InstallError{Cancelled{}});
  // Refused before anything is loaded: a folder the install must not replace,
  // or a staging area that is not ours.
  if (auto free = check_target_replaceable(record); !free) return failed(std::move(free.error()));
  const auto home = app.detect_env ? app.detect_env->system_dirs.home : std::nullopt;
  if (auto adopted = adopt_staging_in_own_programs_dir(app, record.programs_root); !adopted) {
    return failed(std::move(adopted.error()));
  }
  if (auto claimed = claim_staging_area(record.programs_root, home); !claimed) {
    return failed(std::move(claimed.error()));
  }

  // The staging folder is named after the job, so job "a1" fills the folder "a1" inside the
  // staging area of its programs root.
  const std::string job_id = job.id();
  const std::filesystem::path staging = staging_area(record.programs_root) / job_id;
  InstallRunContext ctx;
  ctx.data_dir = app.paths.data_dir;
  ctx.clients = app.clients;
  ctx.runner = app.detect_env ? app.detect_env->runner : nullptr;
  // Covers both a missing detection environment and one without a runner.
  if (!ctx.runner) ctx.runner = real_process_runner();
  ctx.blocking = blocking;
  ctx.job_id = job_id;
  ctx.cancel = job.token();
  ctx.sink = install_progress_sink(job, std::move(on_event));
  ctx.keep_cache = settings.downloads.keep_cache;
  ctx.home = home;
  // Captures by reference, which holds because `job_id` is declared before `ctx` and the App and
  // disk operations belong to the caller for the whole call.
  ctx.commit = [&app, &disk, &job_id](const InstallPlanRecord& plan, const std::filesystem::path& staged,
                                      const StoredInstallation& installation) -> tl::expected<void, InstallError> {
    // An unset callback turns into an ordinary install error, so the run takes the normal failure
    // path instead of throwing from an empty std::function.
    if (!disk.commit) return tl::unexpected(InstallError{InstallError::Process{"kein Austausch des Installationsordners"}});
    return disk.commit(app.state, job_id, plan, staged, installation);
  };

  auto installed = run_install(ctx, record, staging);
  if (!installed) {
    // The leftovers go before the job is ended as failed; the job id is a string of its own, still
    // usable here.
    if (disk.remove_leftovers) disk.remove_leftovers(record.programs_root, staging, job_id);
    return failed(std::move(installed.error()));
  }
  // The id is copied into the job result before the installation is moved out to the caller, and
  // the job is complete before the event is sent.
  complete_job(std::move(job), JobResult{JobResult::Installation{installed->id}});
  send_event(app.events, ProgramsChanged{ProgramsChangeReason::Installed});
  return std::move(*installed);
}

}  // namespace veltro
