#pragma once

// The one table of running jobs and the bounded history of finished ones.
// A job key excludes a second job with the same key while the first runs;
// every change of the running list goes out as a "jobs:changed" event, always
// after the lock has been released (the sink may call back into the registry).

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "error/core_error.hpp"
#include "events/events.hpp"
#include "jobs/cancel.hpp"
#include "jobs/records.hpp"
#include "util/time.hpp"

namespace veltro {

// Progress reports of one job are broadcast at most this often.
inline constexpr std::chrono::milliseconds kJobProgressInterval{500};

// The file name of the stored history in the data folder.
inline constexpr std::string_view kJobHistoryFileName = "jobs-history.json";

// Clocks the registry reads; empty members fall back to the real clocks.
struct JobClocks {
  std::function<std::chrono::steady_clock::time_point()> monotonic;  // progress throttle
  std::function<UtcTime()> system;                                   // startedAt, finishedAt, pruning
};

class JobHandle;

class JobRegistry {
 public:
  // `history` is taken as it is (load_job_history has pruned it already).
  // Without a history path the history lives in memory only.
  JobRegistry(std::optional<std::filesystem::path> history_path, EventSink sink,
              std::vector<JobRecord> history = {}, JobClocks clocks = {});

  JobRegistry(const JobRegistry&) = delete;
  JobRegistry& operator=(const JobRegistry&) = delete;

  const std::optional<std::filesystem::path>& history_path() const { return history_path_; }

 private:
  struct ActiveJob {
    JobInfo info;
    std::string key;
    std::optional<std::chrono::steady_clock::time_point> last_broadcast;
    CancellationToken token;
  };

  std::chrono::steady_clock::time_point monotonic_now() const;
  UtcTime system_now() const;
  std::vector<JobInfo> snapshot_locked() const;
  ActiveJob* find_locked(std::string_view id);
  const ActiveJob* find_locked(std::string_view id) const;
  void store_history_locked();

  const std::optional<std::filesystem::path> history_path_;
  const EventSink sink_;
  const JobClocks clocks_;

  // Guards the running list (with its broadcast times) and the history.
  mutable std::mutex mutex_;
  std::vector<ActiveJob> active_;  // start order
  std::deque<JobRecord> history_;  // newest first

  friend Result<JobHandle> start_job(const std::shared_ptr<JobRegistry>& registry, JobKind kind,
                                     std::string subject, std::string key, bool cancellable);
  friend void finish_job(JobRegistry& registry, std::string_view job_id, JobOutcome outcome,
                         std::optional<AppError> error, JobResult result);
  friend void update_job_progress(const JobHandle& handle, std::optional<double> progress,
                                  std::string_view phase);
  friend std::vector<JobInfo> active_jobs(const JobRegistry& registry);
  friend std::vector<JobRecord> recent_jobs(JobRegistry& registry);
  friend bool job_cancel(const JobRegistry& registry, std::string_view job_id);
  friend std::size_t cancel_cancellable_jobs(const JobRegistry& registry);
};

std::shared_ptr<JobRegistry> make_job_registry(std::optional<std::filesystem::path> history_path,
                                               EventSink sink, std::vector<JobRecord> history = {},
                                               JobClocks clocks = {});

// Owned by the code that runs the job. Move-only; dropping it unfinished
// records the job as failed with the internal error "Auftrag unvollständig
// beendet" (so an early return or an exception still ends the job).
class JobHandle {
 public:
  JobHandle(JobHandle&& other) noexcept;
  // Finishes the job this handle held, if unfinished, before taking the other.
  JobHandle& operator=(JobHandle&& other) noexcept;
  JobHandle(const JobHandle&) = delete;
  JobHandle& operator=(const JobHandle&) = delete;
  ~JobHandle();

  const std::string& id() const { return id_; }
  // The worker polls or waits on this; job_cancel triggers it.
  const CancellationToken& token() const { return token_; }
  bool is_cancelled() const { return token_.is_cancelled(); }
  bool finished() const { return finished_; }

 private:
  JobHandle(std::string id, std::shared_ptr<JobRegistry> registry, CancellationToken token);
  void finish_unfinished() noexcept;

  std::string id_;
  std::shared_ptr<JobRegistry> registry_;  // null once moved from
  CancellationToken token_;
  bool finished_ = false;

  friend Result<JobHandle> start_job(const std::shared_ptr<JobRegistry>& registry, JobKind kind,
                                     std::string subject, std::string key, bool cancellable);
  friend void update_job_progress(const JobHandle& handle, std::optional<double> progress,
                                  std::string_view phase);
  friend void complete_job(JobHandle handle, JobResult result);
  friend void fail_job(JobHandle handle, AppError error);
};

// Triggers the token of every running job that can be cancelled, under the
// lock, and answers how many were triggered.
std::size_t cancel_cancellable_jobs(const JobRegistry& registry);

// Registers a running job and broadcasts the new running list. A running job
// with the same key (compared byte for byte) refuses the start with
// CoreError Busy {JobRunning, that job's id}; nothing changes then.
Result<JobHandle> start_job(const std::shared_ptr<JobRegistry>& registry, JobKind kind, std::string subject,
                            std::string key, bool cancellable);

// Stores progress (clamped to 0..1, NaN kept, none clears it) and phase, and
// broadcasts the running list when this job has not broadcast progress for
// kJobProgressInterval (the first report always). Ignored for a finished job.
void update_job_progress(const JobHandle& handle, std::optional<double> progress, std::string_view phase);

// Outcome succeeded, no error, the given result.
void complete_job(JobHandle handle, JobResult result);
// Outcome cancelled for an error of kind "cancelled", failed otherwise; result none.
void fail_job(JobHandle handle, AppError error);

// The shared last step: moves the running job into the history (first), prunes
// it, rewrites the history file while holding the lock (a failure is only
// logged: "Auftragsverlauf nicht gespeichert: {}") and then broadcasts the
// record with the remaining running list. An id that is not running is ignored.
void finish_job(JobRegistry& registry, std::string_view job_id, JobOutcome outcome,
                std::optional<AppError> error, JobResult result);

// Copies of the running jobs in start order.
std::vector<JobInfo> active_jobs(const JobRegistry& registry);
// Prunes the history in memory (the file stays as it is), then copies it, newest first.
std::vector<JobRecord> recent_jobs(JobRegistry& registry);
// Triggers the token of the running, cancellable job with this id; false when
// there is none or it is not cancellable. Broadcasts nothing.
bool job_cancel(const JobRegistry& registry, std::string_view job_id);

// The stored history for the start. A missing file is an empty history. A file
// that cannot be read or is not a valid history is set aside (logged as
// "jobs-history.json war ungültig und liegt jetzt in {}") and the history
// starts empty. The result is pruned against `now`.
std::vector<JobRecord> load_job_history(const std::filesystem::path& path);
std::vector<JobRecord> load_job_history(const std::filesystem::path& path, UtcTime now);

}  // namespace veltro
