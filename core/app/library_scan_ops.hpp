#pragma once

// The manual rescan of the open library as a cancellable job with progress.

#include <functional>
#include <string>

#include "app/app.hpp"
#include "app/library_ops.hpp"
#include "jobs/blocking.hpp"
#include "library/state.hpp"

namespace veltro {

// What the scan tells its caller while it runs, in this order: started
// once, progress any number of times, finished only on success.
struct ScanReports {
  std::function<void(const std::string& job_id)> started;
  std::function<void(std::uint32_t scanned, std::uint32_t found)> progress;
  std::function<void(const library::LibraryStatus& status)> finished;
};

// Busy with the running scan's id while one runs; libraryNotConfigured
// without a library (also when it went during the walk). A library the
// settings name but that is not open is opened first (`tasks` for its
// watcher), so the scan also brings back a folder that was away; while it
// is still away the scan fails with the opening error. The walk runs on the
// blocking pool without a lock; only installing the result locks. A walk
// that an edit of entries or another install crossed is not installed but
// made again, unless what was installed meanwhile comes from a walk begun
// after the job's first: the job ends with that. What a thread of the scan
// throws fails the scan and leaves the library as it was.
Result<library::LibraryStatus> scan_library_job(App& app, const ScanReports& reports, const BlockingSubmit& submit,
                                                const LibraryTasks& tasks, const library::ScanHooks& hooks = {});

}  // namespace veltro
