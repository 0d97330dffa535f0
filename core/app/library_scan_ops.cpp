#include "app/library_scan_ops.hpp"

#include <mutex>
#include <shared_mutex>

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

Result<library::LibraryStatus> scan_library_job(App& app, const ScanReports& reports, const BlockingSubmit& submit) {
  fs::path root;
  std::uint64_t generation = 0;
  library::PreviousEntries previous;
  {
    std::shared_lock lock(app.library.lock);
    if (!app.library.open) return fail(not_configured());
    const auto& lib = app.library.open->library;
    root = lib.root;
    generation = lib.generation;
    previous = library::previous_entries(lib);
  }
  auto job = start_job(app.jobs, JobKind::LibraryScan, display_path(root, home_of(app)), std::string(kScanJobKey), true);
  if (!job) return fail(std::move(job.error()));
  if (reports.started) reports.started(job->id());

  const CancellationToken token = job->token();
  auto scanned = run_blocking_step(submit, [&] {
    return library::scan_library(root, previous, reports.progress, token);
  });
  // Installing the result rebuilds the index; the copy of the old is done with.
  library::PreviousEntries().swap(previous);
  // The handle goes unfinished: the registry records the lost worker.
  if (!scanned) return fail(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " + scanned.error()}});
  if (!*scanned) {
    CoreError error{std::move(scanned->error())};
    fail_job(std::move(*job), to_app_error(error));
    return fail(std::move(error));
  }

  library::LibraryStatus status;
  {
    std::unique_lock lock(app.library.lock);
    if (!app.library.open) return fail(not_configured());
    auto& lib = app.library.open->library;
    // A result of another root never goes into this library's index.
    if (lib.generation != generation) return fail(not_configured());
    status = library::apply_scan_result(lib, std::move(**scanned), home_of(app));
  }
  if (reports.finished) reports.finished(status);
  complete_job(std::move(*job), JobResult{});
  send_event(app.events, LibraryChanged{static_cast<std::uint32_t>(std::min<std::uint64_t>(status.entry_count, UINT32_MAX)),
                                        LibraryChangeReason::Scan});
  return status;
}

}  // namespace veltro
