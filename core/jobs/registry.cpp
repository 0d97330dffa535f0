/*
 * Tracks running jobs from start to end and moves each finished one into a stored history.
 * start_job adds an entry and hands out a JobHandle, the worker reports through that handle, and
 * finish_job is where an entry leaves the running list, whether the job completed, failed or was
 * dropped. The entry and the handle are tied by the job id, so a late call for an ended job finds
 * nothing. The functions change the shared lists under one mutex, copy what an event needs, and
 * call the sink once the lock is gone.
 */
#include "jobs/registry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "state/set_aside.hpp"
#include "util/fs.hpp"
#include "util/id.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

constexpr std::string_view kUnfinishedMessage = "Auftrag unvollständig beendet";

// Out-of-range values are pulled to the nearest bound; NaN passes through.
double clamp_progress(double value) {
  if (std::isnan(value)) return value;
  if (value < 0.0) return 0.0;
  if (value > 1.0) return 1.0;
  // -0.0 < 0.0 is false, so negative zero gets past the lower bound check and is normalised here.
  return value + 0.0;  // -0.0 becomes 0.0
}


}  // namespace

// --- Registry ------------------------------------------------------------------

JobRegistry::JobRegistry(std::optional<std::filesystem::path> history_path, EventSink sink,
                         std::vector<JobRecord> history, JobClocks clocks)
    : history_path_(std::move(history_path)),
      sink_(std::move(sink)),
      clocks_(std::move(clocks)),
      history_(std::make_move_iterator(history.begin()), std::make_move_iterator(history.end())) {}

// Shared ownership matters because each handle keeps a pointer to the registry: it lives until the
// last handle lets go, so a late finish still has a target.
std::shared_ptr<JobRegistry> make_job_registry(std::optional<std::filesystem::path> history_path,
                                               EventSink sink, std::vector<JobRecord> history,
                                               JobClocks clocks) {
  return std::make_shared<JobRegistry>(std::move(history_path), std::move(sink), std::move(history),
                                       std::move(clocks));
}

// The progress throttle needs a clock that does not jump when the system time is changed;
// timestamps and pruning use system_now instead.
std::chrono::steady_clock::time_point JobRegistry::monotonic_now() const {
  return clocks_.monotonic ? clocks_.monotonic() : std::chrono::steady_clock::now();
}

UtcTime JobRegistry::system_now() const { return clocks_.system ? clocks_.system() : utc_now(); }

// Expects mutex_ to be held. The copies let the caller unlock before sending, without a view into
// active_ that another thread could change.
std::vector<JobInfo> JobRegistry::snapshot_locked() const {
  std::vector<JobInfo> infos;
  infos.reserve(active_.size());
  for (const auto& job : active_) infos.push_back(job.info);
  return infos;
}

// The caller must hold mutex_. The pointer is good only until active_ changes, since push_back and
// erase can move the entries.
JobRegistry::ActiveJob* JobRegistry::find_locked(std::string_view id) {
  for (auto& job : active_) {
    if (job.info.id == id) return &job;
  }
  return nullptr;
}

const JobRegistry::ActiveJob* JobRegistry::find_locked(std::string_view id) const {
  for (const auto& job : active_) {
    if (job.info.id == id) return &job;
  }
  return nullptr;
}

// Runs under the lock so that two finishing jobs write one after the other and
// the file always ends up with the newest complete history.
void JobRegistry::store_history_locked() {
  if (!history_path_) return;
  // The complete history is written each time, so a job that finishes after a failed write also
  // brings the earlier records to disk.
  std::string text = job_history_to_json(history_);
  text.push_back('\n');
  if (auto written = write_atomic(*history_path_, text); !written) {
    spdlog::warn("Auftragsverlauf nicht gespeichert: {}", io_error_text(written.error()));
  }
}

// --- Handle --------------------------------------------------------------------

JobHandle::JobHandle(std::string id, std::shared_ptr<JobRegistry> registry, CancellationToken token)
    : id_(std::move(id)), registry_(std::move(registry)), token_(std::move(token)) {}

// The source ends up without a registry and marked finished, so its destructor does nothing and
// finished() answers true for it.
JobHandle::JobHandle(JobHandle&& other) noexcept
    : id_(std::move(other.id_)),
      registry_(std::move(other.registry_)),
      token_(other.token_),
      finished_(other.finished_) {
  other.registry_.reset();
  other.finished_ = true;
}

JobHandle& JobHandle::operator=(JobHandle&& other) noexcept {
  // Without this check a self-assignment would record the handle's own running job as failed.
  if (this == &other) return *this;
  // Must come before the members are overwritten: afterwards the old id is lost and that job would
  // stay in the running list.
  finish_unfinished();
  id_ = std::move(other.id_);
  registry_ = std::move(other.registry_);
  token_ = other.token_;
  finished_ = other.finished_;
  other.registry_.reset();
  other.finished_ = true;
  return *this;
}

JobHandle::~JobHandle() { finish_unfinished(); }

// Reached from the destructor and from move assignment, so no exception may leave it. It goes
// through finish_job, which takes the registry lock and calls the sink on the thread that drops
// the handle.
void JobHandle::finish_unfinished() noexcept {
  if (!registry_ || finished_) return;
  finished_ = true;
  try {
    finish_job(*registry_, id_, JobOutcome::Failed, new_internal_error(std::string(kUnfinishedMessage)),
               JobResult{});
  } catch (...) {
    // Nothing sensible is left to do on the way out; the entry stays running.
  }
  registry_.reset();
}

// --- Operations ----------------------------------------------------------------

Result<JobHandle> start_job(const std::shared_ptr<JobRegistry>& registry, JobKind kind, std::string subject,
                            std::string key, bool cancellable) {
  // Declared outside the locked block because the event and the handle need them after the lock is
  // released.
  std::vector<JobInfo> snapshot;
  CancellationToken token;
  std::string id;
  {
    // The key check and the insertion share one lock, so two threads starting the same key cannot
    // both pass the check.
    std::lock_guard lock(registry->mutex_);
    for (const auto& job : registry->active_) {
      if (job.key == key)
        return fail(CoreError{CoreError::Busy{BusyInfo{BusyReason::JobRunning, job.info.id}}});
    }
    id = new_id();
    JobRegistry::ActiveJob job;
    job.info.id = id;
    job.info.kind = kind;
    job.info.subject = std::move(subject);
    job.info.started_at = format_rfc3339(registry->system_now());
    job.info.cancellable = cancellable;
    job.key = std::move(key);
    // The entry and the handle hold clones of one token, which is how job_cancel reaches the
    // worker.
    job.token = token;
    registry->active_.push_back(std::move(job));
    snapshot = registry->snapshot_locked();
  }
  // The sink hears of the job before the caller gets the handle. The empty second field means that
  // no job has finished.
  send_event(registry->sink_, JobsChanged{std::move(snapshot), std::nullopt});
  return JobHandle(std::move(id), registry, std::move(token));
}

void update_job_progress(const JobHandle& handle, std::optional<double> progress, std::string_view phase) {
  if (!handle.registry_) return;
  JobRegistry& registry = *handle.registry_;
  std::vector<JobInfo> snapshot;
  {
    std::lock_guard lock(registry.mutex_);
    JobRegistry::ActiveJob* job = registry.find_locked(handle.id_);
    // finish_job has already removed the entry, so a late report changes nothing.
    if (job == nullptr) return;
    job->info.progress = progress ? std::optional<double>(clamp_progress(*progress)) : std::nullopt;
    job->info.phase = std::string(phase);
    const auto now = registry.monotonic_now();
    // A clock reading before the stored one does not broadcast either.
    const bool due = !job->last_broadcast ||
                     (now >= *job->last_broadcast && now - *job->last_broadcast >= kJobProgressInterval);
    // The new values are stored even when nothing is sent. With reports at 0, 200 and 500 ms, the
    // first and third broadcast; the second becomes visible with whichever event next carries a
    // snapshot. No timer sends a held-back last report.
    if (!due) return;
    job->last_broadcast = now;
    snapshot = registry.snapshot_locked();
  }
  send_event(registry.sink_, JobsChanged{std::move(snapshot), std::nullopt});
}

void finish_job(JobRegistry& registry, std::string_view job_id, JobOutcome outcome,
                std::optional<AppError> error, JobResult result) {
  std::vector<JobInfo> snapshot;
  std::optional<JobRecord> finished;
  {
    std::lock_guard lock(registry.mutex_);
    auto it = registry.active_.begin();
    while (it != registry.active_.end() && it->info.id != job_id) ++it;
    // Makes a second finish of the same id harmless: no second record, no file write, no event.
    if (it == registry.active_.end()) return;
    JobInfo info = std::move(it->info);
    // Dropping the entry drops its token clone without triggering it.
    registry.active_.erase(it);

    // A succeeded job may never have reported 1.0 itself. Failed and cancelled jobs keep their
    // last progress.
    if (outcome == JobOutcome::Succeeded) info.progress = 1.0;
    info.needs_attention = false;
    const UtcTime now = registry.system_now();
    finished = JobRecord{std::move(info), format_rfc3339(now), outcome, std::move(error), std::move(result)};
    // Copied, not moved, because the event below still needs the record.
    registry.history_.push_front(*finished);
    prune_job_history(registry.history_, now);
    registry.store_history_locked();
    // Taken after the erase, so the list in the event no longer holds the finished job.
    snapshot = registry.snapshot_locked();
  }
  send_event(registry.sink_, JobsChanged{std::move(snapshot), std::move(finished)});
}

void complete_job(JobHandle handle, JobResult result) {
  // Set first, so that the destructor of this by-value handle does not record the job a second
  // time as failed.
  handle.finished_ = true;
  if (!handle.registry_) return;
  finish_job(*handle.registry_, handle.id_, JobOutcome::Succeeded, std::nullopt, std::move(result));
}

void fail_job(JobHandle handle, AppError error) {
  handle.finished_ = true;
  if (!handle.registry_) return;
  // Has to be worked out before the error is moved into the finish_job call.
  const JobOutcome outcome =
      std::holds_alternative<AppError::Cancelled>(error.v) ? JobOutcome::Cancelled : JobOutcome::Failed;
  finish_job(*handle.registry_, handle.id_, outcome, std::move(error), JobResult{});
}

std::vector<JobInfo> active_jobs(const JobRegistry& registry) {
  std::lock_guard lock(registry.mutex_);
  return registry.snapshot_locked();
}

std::vector<JobRecord> recent_jobs(JobRegistry& registry) {
  std::lock_guard lock(registry.mutex_);
  // Time passes between finishes, so the history is pruned against the current time on reading
  // too; hence the non-const registry.
  prune_job_history(registry.history_, registry.system_now());
  return {registry.history_.begin(), registry.history_.end()};
}

bool job_cancel(const JobRegistry& registry, std::string_view job_id) {
  std::lock_guard lock(registry.mutex_);
  const JobRegistry::ActiveJob* job = registry.find_locked(job_id);
  if (job == nullptr || !job->info.cancellable) return false;
  // Only signals. The entry stays in the running list, and its key stays taken, until the worker
  // ends the job.
  job->token.cancel();
  return true;
}

std::size_t cancel_cancellable_jobs(const JobRegistry& registry) {
  std::lock_guard lock(registry.mutex_);
  std::size_t triggered = 0;
  for (const auto& job : registry.active_) {
    if (!job.info.cancellable) continue;
    job.token.cancel();
    ++triggered;
  }
  return triggered;
}

// --- Loading -------------------------------------------------------------------

std::vector<JobRecord> load_job_history(const std::filesystem::path& path) {
  return load_job_history(path, utc_now());
}

std::vector<JobRecord> load_job_history(const std::filesystem::path& path, UtcTime now) {
  auto file = read_file(path);
  // A missing file is normal and returns at once; every other failure goes on to the set-aside
  // step.
  if (!file && file.error().kind == OsErrorKind::NotFound) return {};
  if (file) {
    auto history = read_job_history(*file);
    if (history) {
      prune_job_history(*history, now);
      // *history is part of a local result object, so a plain return would copy the vector.
      return std::move(*history);
    }
    // The exact cause goes to the debug log only; the warning below tells where the file went.
    spdlog::debug("{}: {}", path_text(path), history.error().text());
  } else {
    spdlog::debug("{}: {}", path_text(path), file.error().text());
  }
  // Keeping the damaged file under another name saves it from the next write.
  if (auto moved = set_aside_corrupt_file(path); moved) {
    spdlog::warn("jobs-history.json war ungültig und liegt jetzt in {}", path_text(*moved));
  } else {
    spdlog::warn("jobs-history.json konnte nicht beiseite gelegt werden: {}", io_error_text(moved.error()));
  }
  return {};
}

}  // namespace veltro
