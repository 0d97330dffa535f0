#include "app/library_scan_ops.hpp"

#include <algorithm>

#include "app/library_ops.hpp"
#include "error/convert.hpp"
#include "library/scan.hpp"
#include "paths/names.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kScanJobKey = "library:scan";

CoreError not_configured() { return CoreError{LibraryError{LibraryError::NotConfigured{}}}; }

std::optional<fs::path> home_of(const App& app) {
  if (app.paths.home_dir.empty()) return std::nullopt;
  return app.paths.home_dir;
}

}  // namespace

Result<library::LibraryStatus> scan_library_job(App& app, const ScanReports& reports, const BlockingSubmit& submit,
                                                const LibraryTasks& tasks, const library::ScanHooks& hooks) {
  auto reopened = run_blocking_step(submit, [&] { return reopen_configured_library(app, tasks); });
  if (!reopened) return fail(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " + reopened.error()}});
  if (!*reopened) return fail(std::move(reopened->error()));

  auto start = copy_scan_start(app);
  if (!start) return fail(not_configured());
  const std::uint64_t generation = start->generation;
  auto job = start_job(app.jobs, JobKind::LibraryScan, display_path(start->root, home_of(app)),
                       std::string(kScanJobKey), true);
  if (!job) return fail(std::move(job.error()));
  if (reports.started) reports.started(job->id());

  // A walk that runs again after an edit counts from zero; its counts are
  // passed on only once they reach what was already shown.
  std::uint32_t shown_scanned = 0;
  std::uint32_t shown_found = 0;
  const library::ScanProgress progress = [&](std::uint32_t scanned, std::uint32_t found) {
    if (!reports.progress || scanned < shown_scanned || found < shown_found) return;
    shown_scanned = scanned;
    shown_found = found;
    reports.progress(scanned, found);
  };

  const CancellationToken token = job->token();
  const std::uint64_t first_walk = start->walk;
  library::LibraryStatus status;
  while (true) {
    auto scanned = run_blocking_step(submit, [&] { return walk_open_library(app, *start, progress, token, hooks); });
    // The handle goes unfinished: the registry records the lost worker.
    if (!scanned) return fail(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " + scanned.error()}});
    if (!*scanned) {
      CoreError error{std::move(scanned->error())};
      fail_job(std::move(*job), to_app_error(error));
      // A folder that went away: the library waits for it, as when it was
      // away at start, instead of showing files that are not there.
      if (is_root_invalid(error)) close_unreachable_library(app, generation, LibraryChangeReason::Scan);
      return fail(std::move(error));
    }
    const ScanInstall installed = install_scan_result(app, *start, std::move(**scanned), &status);
    if (installed == ScanInstall::Installed) break;
    // A result of another root never goes into this library's index.
    if (installed != ScanInstall::EditedMeanwhile) return fail(not_configured());
    // A refresh whose walk began after the job's first one looked at the
    // folder no earlier than the job was asked to: the job ends with it, as
    // walking again would lose to the next refresh of a folder that keeps
    // changing, and again.
    if (auto newer = status_if_walked_since(app, generation, first_walk)) {
      status = std::move(*newer);
      break;
    }
    // The walk may have read a sidecar from before an edit: walk again from
    // the edited entries rather than undo the edit.
    start = copy_scan_start(app);
    if (!start || start->generation != generation) return fail(not_configured());
  }
  if (reports.finished) reports.finished(status);
  complete_job(std::move(*job), JobResult{});
  send_event(app.events, LibraryChanged{static_cast<std::uint32_t>(std::min<std::uint64_t>(status.entry_count, UINT32_MAX)),
                                        LibraryChangeReason::Scan});
  return status;
}

}  // namespace veltro
