/*
 * Builds what an update check or install needs and runs both. A check draws a ticket, asks a fresh
 * updater and leaves its find in state.pending_update; an install takes the find from there and
 * runs a check itself when the slot is empty. The install then carries one job from start to
 * completion or failure and ends in the restart. Errors of the updater and the installer reach the
 * caller as AppError.
 */
#include "updater/check.hpp"

#include "config/build_settings.hpp"
#include "error/convert.hpp"
#include "jobs/registry.hpp"
#include "updater/manifest.hpp"
#include "util/time.hpp"

namespace veltro::shell {

namespace {

constexpr std::string_view kUpdateJobSubject = "Veltro Studio";
constexpr std::string_view kUpdateJobKey = "appUpdate";
constexpr std::string_view kNoUpdateText = "Es gibt kein Update";

}  // namespace

// On 64-bit ARM Linux the target is "linux-aarch64" and the architecture "aarch64"; any Arch other
// than Aarch64 counts as x86_64.
tl::expected<Updater, UpdateError> make_default_updater(const App& app, UpdaterConfig config) {
  return Updater::build(
      std::move(config),
      make_http_update_transport(app.clients, config::kUpdateManifestLimit, config::kUpdatePackageLimit),
      app.version, update_target(app.host.os, app.host.arch), std::string(update_arch(app.host.arch)));
}

UpdateServices default_update_services() {
  UpdateServices services;
  services.make_updater = [](const App& app) { return make_default_updater(app); };
  services.make_installer = [](const UpdaterConfig& config) {
    return make_platform_installer(config.windows_install_mode);
  };
  services.now_text = [] { return now_rfc3339(); };
  return services;
}

UpdateServices default_update_services(const ShellState& state) {
  UpdateServices services = default_update_services();
  if (state.update_public_key) {
    UpdaterConfig config = builtin_updater_config();
    config.public_key = *state.update_public_key;
    // Captured by value because the lambda outlives this function; each call copies the config
    // into a new updater.
    services.make_updater = [config](const App& app) { return make_default_updater(app, config); };
  }
  return services;
}

tl::expected<UpdateCheckResult, AppError> check_for_update(ShellState& state,
                                                           const UpdateServices& services) {
  App& app = *state.app;
  // Drawn before the request so that the start order decides: when check 2 has recorded first,
  // record(1) sees 1 <= 2 and is refused.
  const UpdateCheckOutcomes::Ticket ticket = state.update_checks.begin();
  // Kept so that the updates section can say when and why, also for the
  // checks nobody was waiting for (the one at start).
  auto failed = [&](const UpdateError& error) {
    AppError app_error = update_error_to_app_error(error);
    // No extra step is passed, so an update found earlier stays pending after a failed check.
    state.update_checks.record(ticket, UpdateCheckFailure{services.now_text(), app_error});
    return tl::unexpected(std::move(app_error));
  };
  auto updater = services.make_updater(app);
  if (!updater) return failed(updater.error());
  auto found = updater->check();
  if (!found) return failed(found.error());

  const std::string checked_at = services.now_text();
  UpdateCheckResult result;
  result.current_version = app.app_version;
  result.checked_at = checked_at;
  // The fields are copied, not moved, because *found must still be whole when it goes into
  // pending_update below.
  if (*found) {
    result.available = true;
    result.version = (*found)->version;
    result.date = (*found)->date;
    result.notes = (*found)->notes;
  }
  // What a newer check found stays; this one is still answered to its caller.
  state.update_checks.record(ticket, std::nullopt, [&] {
    // Runs under the lock of record, so the last failure and the slot change together. It must not
    // call update_checks, whose mutex is not recursive. An empty find clears the slot.
    state.pending_update.with([&](std::optional<PendingUpdate>& slot) { slot = std::move(*found); });
  });

  // The time only feeds the frequency rule of the automatic check; when it
  // cannot be stored the check has still happened and is answered.
  (void)app.settings.modify([&](Settings& settings) -> Result<void> {
    settings.updates.last_check_at = checked_at;
    return {};
  });
  return result;
}

tl::expected<UpdateCheckResult, AppError> check_for_update(ShellState& state) {
  return check_for_update(state, default_update_services(state));
}

AppError install_update(ShellState& state, const Channel& channel, const UpdateServices& services) {
  App& app = *state.app;
  const std::vector<JobInfo> running = active_jobs(*app.jobs);
  // Refused before the slot is touched, so a pending update survives a busy answer.
  if (!running.empty()) return AppError{AppError::Busy{BusyReason::JobRunning, running.front().id}};

  std::optional<PendingUpdate> update = state.pending_update.take();
  if (!update) {
    if (auto checked = check_for_update(state, services); !checked) return std::move(checked.error());
    // The check hands over the installable update through the slot, not through its result; still
    // empty means nothing newer was found.
    update = state.pending_update.take();
    if (!update) return AppError{AppError::UpdateFailed{std::string(kNoUpdateText)}};
  }

  auto job = start_job(app.jobs, JobKind::AppUpdate, std::string(kUpdateJobSubject),
                       std::string(kUpdateJobKey), false);
  if (!job) return to_app_error(job.error());

  send_update_progress(channel, UpdateStarted{job->id()});
  ProgressThrottle throttle(channel, services.progress_clock);

  // Moves the job away, so it may run only once; each use below returns right after it.
  auto failed = [&](const UpdateError& error) {
    AppError app_error = update_error_to_app_error(error);
    fail_job(std::move(*job), app_error);
    return app_error;
  };

  auto updater = services.make_updater(app);
  if (!updater) return failed(updater.error());
  auto installer = services.make_installer(updater->config());
  if (!installer) return failed(installer.error());

  std::uint64_t received = 0;
  auto installed = updater->download_and_install(
      *update, **installer,
      [&](std::uint64_t chunk, std::optional<std::uint64_t> content_length) {
        // The callback gets the size of one chunk, the channel the running total: two chunks of
        // 4096 bytes are reported as 4096, then 8192.
        received += chunk;
        throttle.offer(UpdateDownloadProgress{received, content_length});
      },
      [&] { throttle.offer(UpdateInstalling{}); });
  if (!installed) return failed(installed.error());

  // Completed before the restart, because a successful exec does not come back here. On Windows
  // install() ends the process instead of returning.
  complete_job(std::move(*job), JobResult{});
  // Only returns when the new version could not be started.
  return update_error_to_app_error((*installer)->restart());
}

}  // namespace veltro::shell
