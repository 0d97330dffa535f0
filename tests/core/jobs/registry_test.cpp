/*
 * Exercises the job registry from start to finish and the loading of its history file. A started
 * job is owned by a move-only handle; progress goes through that handle, and completing, failing
 * or dropping it moves the job from the active list to the front of the history and sends an
 * event. The fixture records these events and controls both clocks, so throttling, timestamps and
 * pruning by age are tested without waiting. A second fixture covers loading: a missing, valid or
 * broken file on disk and the log lines that result.
 */
#include "jobs/registry.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/file_text.hpp"
#include "core/jobs/job_test_support.hpp"
#include "core/temp_dir.hpp"

namespace veltro {
namespace {

using test::read_text;

using namespace std::chrono_literals;
using test::sample_record;

// Binary mode keeps the bytes as given, without line-end translation. The temporary stream closes
// at the end of the statement, so the file is complete when the function returns.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class JobRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { make(std::nullopt); }

  // Replaces the registry, so a test can begin again with a history file or stored records. The
  // sink and the clocks stay the same, and events recorded before remain counted.
  void make(std::optional<std::filesystem::path> path, std::vector<JobRecord> history = {}) {
    registry_ = make_job_registry(std::move(path), events_.sink(), std::move(history), clocks_.clocks());
  }

  // The subject contains the key, which lets tests recognise a job in the history after its handle
  // is gone.
  JobHandle start(std::string key, bool cancellable = true, JobKind kind = JobKind::Install) {
    std::string subject = "Subjekt " + key;
    auto handle = start_job(registry_, kind, std::move(subject), std::move(key), cancellable);
    EXPECT_TRUE(handle);
    return std::move(handle).value();  // throws, and so fails the test, when refused
  }

  // Keeps the order of the active list, which the tests expect to be the order of starting.
  std::vector<std::string> active_ids() const {
    std::vector<std::string> ids;
    for (const auto& info : active_jobs(*registry_)) ids.push_back(info.id);
    return ids;
  }

  test::TempDir dir_;
  // The clock callbacks hold a pointer to this object, so it too must be declared before
  // `registry_`.
  test::FakeClocks clocks_;
  test::RecordingSink events_;  // outlives the registry that calls it
  std::shared_ptr<JobRegistry> registry_;
};

TEST_F(JobRegistryTest, StartRegistersAndBroadcastsTheFullList) {
  JobHandle first = start("install:a");
  // Moves only the wall clock, which supplies the timestamps; the throttle runs on the monotonic
  // one.
  clocks_.system += 5s;
  JobHandle second = start("install:b", false, JobKind::AppUpdate);

  EXPECT_NE(first.id(), second.id());
  EXPECT_EQ(first.id().size(), 36u);
  EXPECT_EQ(active_ids(), (std::vector<std::string>{first.id(), second.id()}));

  ASSERT_EQ(events_.count(), 2u);
  // The event carries the whole active list and not just the new job, so a receiver can replace
  // its state instead of merging.
  const JobsChanged event = events_.last();
  EXPECT_FALSE(event.finished);
  ASSERT_EQ(event.active.size(), 2u);
  const JobInfo& info = event.active[1];
  EXPECT_EQ(info.id, second.id());
  EXPECT_EQ(info.kind, JobKind::AppUpdate);
  EXPECT_EQ(info.subject, "Subjekt install:b");
  EXPECT_EQ(info.started_at, "2024-05-02T12:00:05Z");
  EXPECT_FALSE(info.cancellable);
  EXPECT_EQ(info.progress, std::nullopt);
  EXPECT_EQ(info.phase, std::nullopt);
  EXPECT_FALSE(info.needs_attention);
  EXPECT_EQ(event.active[0].started_at, "2024-05-02T12:00:00Z");
}

TEST_F(JobRegistryTest, RunningKeyRefusesWithTheRunningJobsId) {
  JobHandle pack_export = start("library:pack", true, JobKind::PackExport);
  const auto before = events_.count();

  // The key alone decides: an import is refused while an export runs under the same key, although
  // the kinds differ. The error names the running job, so the caller can point to it.
  auto refused = start_job(registry_, JobKind::PackImport, "Import", "library:pack", true);
  ASSERT_FALSE(refused);
  const CoreError expected{CoreError::Busy{BusyInfo{BusyReason::JobRunning, pack_export.id()}}};
  EXPECT_EQ(refused.error(), expected);
  // A refused start leaves no trace: no event, no second active job and no history record.
  EXPECT_EQ(events_.count(), before);
  EXPECT_EQ(active_ids(), std::vector<std::string>{pack_export.id()});
  EXPECT_TRUE(recent_jobs(*registry_).empty());

  // Keys compare byte for byte, and a finished job frees its key.
  JobHandle other_case = start("Library:pack");
  complete_job(std::move(pack_export), JobResult{});
  auto again = start_job(registry_, JobKind::PackImport, "Import", "library:pack", true);
  EXPECT_TRUE(again);
}

TEST_F(JobRegistryTest, ProgressIsClampedAndNanKept) {
  JobHandle handle = start("install:a");
  struct Case {
    std::optional<double> given;
    std::optional<double> stored;  // NaN compares by isnan below
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Progress is limited to 0 to 1, so 1.7 becomes 1.0 and minus infinity 0.0. NaN passes through
  // unchanged and turns into null only when written as JSON.
  const Case cases[] = {
      {0.4, 0.4},
      {1.7, 1.0},
      {-0.2, 0.0},
      {std::numeric_limits<double>::infinity(), 1.0},
      {-std::numeric_limits<double>::infinity(), 0.0},
      {nan, nan},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    update_job_progress(handle, c.given, "Schritt");
    const JobInfo info = active_jobs(*registry_).at(0);
    ASSERT_EQ(info.progress.has_value(), c.stored.has_value());
    // NaN is unequal to itself, so a plain comparison would fail even for the right value.
    if (c.stored && std::isnan(*c.stored)) {
      EXPECT_TRUE(std::isnan(*info.progress));
    } else if (c.stored) {
      EXPECT_EQ(*info.progress, *c.stored);
      // Negative zero compares equal to 0.0; only the sign bit shows whether -0.2 was clamped to a
      // proper zero.
      EXPECT_FALSE(std::signbit(*info.progress));
    }
    EXPECT_EQ(info.phase, "Schritt");
  }
  update_job_progress(handle, 0.5, "");
  EXPECT_EQ(active_jobs(*registry_).at(0).phase, "");  // an empty phase is a phase
}

TEST_F(JobRegistryTest, ProgressBroadcastsAtMostEveryHalfSecondPerJob) {
  JobHandle a = start("install:a");
  JobHandle b = start("install:b");
  const auto base = events_.count();
  const auto t0 = clocks_.monotonic;

  struct Step {
    JobHandle* handle;
    std::chrono::milliseconds at;
    double progress;
    bool broadcast;
  };
  // Job a broadcasts at 0 ms, so 100 and 499 are too early and 600 goes out. The wait then counts
  // from 600: 1099 is 499 ms later and silent, 1100 is exactly 500 and goes out. A reading of 900
  // after that lies before the stored time and must count as too early, not as a huge gap.
  const Step steps[] = {
      {&a, 0ms, 0.1, true},                                // the first report after a start always goes out
      {&a, 100ms, 0.2, false},                             // stored only
      {&b, 100ms, 0.5, true},                              // the throttle is per job
      {&a, 499ms, 0.25, false},  {&a, 600ms, 0.3, true},   // carries this report's values
      {&a, 1099ms, 0.35, false}, {&a, 1100ms, 0.4, true},  // exactly 500 ms after the last broadcast
      {&a, 900ms, 0.45, false},                            // a clock reading before the stored one
  };
  std::size_t expected = base;
  for (const auto& step : steps) {
    // Set from `t0` rather than added up, so that the last step can move the clock backwards.
    clocks_.monotonic = t0 + step.at;
    update_job_progress(*step.handle, step.progress, "p");
    if (step.broadcast) ++expected;
    // Stops at the first mismatch, because the running count would be off for the steps after it.
    ASSERT_EQ(events_.count(), expected) << step.at.count() << " ms";
    if (step.broadcast) {
      const JobsChanged event = events_.last();
      EXPECT_FALSE(event.finished);
      const auto& job = event.active[step.handle == &a ? 0 : 1];
      EXPECT_EQ(job.progress, step.progress);
    }
  }
  // A report that was not broadcast is still visible in the list.
  EXPECT_EQ(active_jobs(*registry_).at(0).progress, 0.45);
}

TEST_F(JobRegistryTest, ReportsAndFinishesForUnknownJobsAreIgnored) {
  JobHandle handle = start("install:a");
  // `moved` owns the job from here on and keeps it active, so the checks below can show that it
  // stayed untouched.
  JobHandle moved = std::move(handle);
  const auto before = events_.count();
  update_job_progress(handle, 0.5, "weg");  // NOLINT(bugprone-use-after-move): a moved-from handle is inert
  EXPECT_EQ(events_.count(), before);
  EXPECT_EQ(active_jobs(*registry_).at(0).progress, std::nullopt);

  // Finishing an id that is not active does nothing: it neither sends an event nor invents a
  // record.
  finish_job(*registry_, "keine-id", JobOutcome::Failed, std::nullopt, JobResult{});
  EXPECT_EQ(events_.count(), before);
  EXPECT_TRUE(recent_jobs(*registry_).empty());
}

TEST_F(JobRegistryTest, OutcomesAndTheirRecords) {
  struct Case {
    const char* name;
    std::function<void(JobHandle)> finish;
    JobOutcome outcome;
    std::optional<AppError> error;
    JobResult result;
    std::optional<double> progress;
  };
  const AppError failure{AppError::Network{"example.org", "Zeitüberschreitung", true}};
  const AppError cancelled{AppError::Cancelled{}};
  const JobResult installed{JobResult::Installation{"inst-1"}};
  // Cancelling has no finish function of its own: `fail_job` derives the outcome from the error,
  // so `Cancelled` gives that outcome and other errors give `Failed`. Only success moves the
  // progress to 1.0; the other two keep the last reported 0.4.
  const Case cases[] = {
      {"complete", [&](JobHandle h) { complete_job(std::move(h), installed); }, JobOutcome::Succeeded,
       std::nullopt, installed, 1.0},
      {"fail", [&](JobHandle h) { fail_job(std::move(h), failure); }, JobOutcome::Failed, failure,
       JobResult{}, 0.4},
      {"cancel", [&](JobHandle h) { fail_job(std::move(h), cancelled); }, JobOutcome::Cancelled, cancelled,
       JobResult{}, 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A second job stays active, so the finish event can show that exactly the finished one left
    // the list.
    JobHandle other = start(std::string("other:") + c.name);
    JobHandle handle = start(std::string("key:") + c.name);
    // Copied before finishing, because the handle is consumed then. The job was started last and
    // is therefore at the back.
    const JobInfo started = active_jobs(*registry_).back();
    update_job_progress(handle, 0.4, "Entpacken");
    // Separates finish time from start time, so a record that mixed them up would fail.
    clocks_.system += 30s;
    c.finish(std::move(handle));

    const JobsChanged event = events_.last();
    ASSERT_TRUE(event.finished);
    const JobRecord& record = *event.finished;
    EXPECT_EQ(record.outcome, c.outcome);
    EXPECT_EQ(record.error, c.error);
    EXPECT_EQ(record.result, c.result);
    EXPECT_EQ(record.info.progress, c.progress);
    EXPECT_EQ(record.info.phase, "Entpacken");
    EXPECT_EQ(record.info.id, started.id);
    EXPECT_EQ(record.info.started_at, started.started_at);
    EXPECT_EQ(record.finished_at, format_rfc3339(clocks_.system));
    ASSERT_EQ(event.active.size(), 1u);
    EXPECT_EQ(event.active[0].id, other.id());
    // New records go to the front of the history.
    EXPECT_EQ(recent_jobs(*registry_).front(), record);
    complete_job(std::move(other), JobResult{});
  }
}

TEST_F(JobRegistryTest, SinkRunsAfterTheLockIsReleased) {
  std::vector<std::size_t> active_seen;
  std::vector<std::size_t> history_seen;
  // The callback asks the registry for its state while the event is being delivered. It must
  // already see the change: after the finish there are 0 active jobs and 1 history record.
  events_.on_event = [&](const AppEvent&) {
    // Would deadlock if the registry still held its lock.
    active_seen.push_back(active_jobs(*registry_).size());
    history_seen.push_back(recent_jobs(*registry_).size());
  };
  JobHandle handle = start("install:a");
  update_job_progress(handle, 0.5, "p");
  complete_job(std::move(handle), JobResult{});
  EXPECT_EQ(active_seen, (std::vector<std::size_t>{1, 1, 0}));
  EXPECT_EQ(history_seen, (std::vector<std::size_t>{0, 0, 1}));
}

TEST_F(JobRegistryTest, DroppedHandleFailsTheJob) {
  std::string id;
  {
    JobHandle handle = start("install:a");
    id = handle.id();
    update_job_progress(handle, 0.3, "Laden");
  }
  const auto events = events_.jobs_events();
  // The first progress report after a start is broadcast at once, which accounts for the second
  // event.
  ASSERT_EQ(events.size(), 3u);  // start, progress, finish
  ASSERT_TRUE(events.back().finished);
  const JobRecord& record = *events.back().finished;
  EXPECT_TRUE(events.back().active.empty());
  EXPECT_EQ(record.info.id, id);
  EXPECT_EQ(record.outcome, JobOutcome::Failed);
  EXPECT_EQ(record.result, JobResult{});
  EXPECT_EQ(record.info.progress, 0.3);
  ASSERT_TRUE(record.error);
  // A dropped handle is reported as an internal error with a generated correlation id, so only the
  // length of that id can be checked.
  const auto* internal = std::get_if<AppError::Internal>(&record.error->v);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->message, "Auftrag unvollständig beendet");
  EXPECT_EQ(internal->correlation_id.size(), 36u);
  EXPECT_TRUE(active_jobs(*registry_).empty());
}

TEST_F(JobRegistryTest, MovedHandlesFinishOnce) {
  {
    JobHandle first = start("install:a");
    JobHandle holder = std::move(first);
    JobHandle second = start("install:b");
    // Taking over another handle ends the job this one held.
    holder = std::move(second);
    // One record already, before the block ends: the assignment failed install:a, and `holder` now
    // owns install:b.
    EXPECT_EQ(recent_jobs(*registry_).size(), 1u);
    EXPECT_EQ(active_jobs(*registry_).size(), 1u);
  }
  const auto history = recent_jobs(*registry_);
  ASSERT_EQ(history.size(), 2u);
  // Newest first: install:b ended later, when `holder` went out of scope.
  EXPECT_EQ(history[0].info.subject, "Subjekt install:b");
  EXPECT_EQ(history[1].info.subject, "Subjekt install:a");
  // Two starts and two finishes. The emptied handles `first` and `second` add nothing when they
  // are destroyed.
  EXPECT_EQ(events_.count(), 4u);
}

TEST_F(JobRegistryTest, CancelTriggersOnlyRunningCancellableJobs) {
  JobHandle install = start("install:a", true);
  JobHandle undo = start("setup:p:s", false, JobKind::SetupUndo);
  JobHandle done = start("install:b", true);
  // The id has to be copied before the move, since the finished job's handle can no longer supply
  // it.
  const std::string done_id = done.id();
  complete_job(std::move(done), JobResult{});
  const auto before = events_.count();

  struct Case {
    std::string id;
    bool answer;
  };
  const Case cases[] = {
      {install.id(), true}, {install.id(), true},  // a second cancel answers true again
      {undo.id(), false},   {done_id, false},     {"00000000-0000-4000-8000-000000000000", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(job_cancel(*registry_, c.id), c.answer) << c.id;
  EXPECT_TRUE(install.is_cancelled());
  // A wait of zero does not block; it answers true because the token is already triggered.
  EXPECT_TRUE(install.token().wait_for(0ms));
  EXPECT_FALSE(undo.is_cancelled());
  // Cancelling is only a request: it triggers the token, but sends no event and leaves the job
  // active until its owner ends it, as `fail_job` does below.
  EXPECT_EQ(events_.count(), before);
  EXPECT_EQ(active_ids(), (std::vector<std::string>{install.id(), undo.id()}));  // still running

  fail_job(std::move(install), AppError{AppError::Cancelled{}});
  EXPECT_EQ(recent_jobs(*registry_).front().outcome, JobOutcome::Cancelled);
}

TEST_F(JobRegistryTest, FinishPrunesTheHistory) {
  std::vector<JobRecord> full;
  for (int i = 0; i < 200; ++i)
    full.push_back(sample_record("r" + std::to_string(i), "2024-05-02T11:30:00Z"));
  make(std::nullopt, full);
  // The new record makes 201, so the oldest entry, r199, falls off the end and r198 becomes the
  // last.
  complete_job(start("install:a"), JobResult{});
  auto history = recent_jobs(*registry_);
  ASSERT_EQ(history.size(), 200u);
  EXPECT_EQ(history.front().info.subject, "Subjekt install:a");
  EXPECT_EQ(history.back().info.id, "r198");

  // At the clock's 12:00 the record "old" is 25 hours old and goes, while the unreadable time of
  // "odd" keeps it. With the new job three remain.
  make(std::nullopt, {sample_record("recent", "2024-05-02T11:00:00Z"),
                      sample_record("old", "2024-05-01T11:00:00Z"), sample_record("odd", "nicht-lesbar")});
  complete_job(start("install:a"), JobResult{});
  history = recent_jobs(*registry_);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[1].info.id, "recent");
  EXPECT_EQ(history[2].info.id, "odd");
}

TEST_F(JobRegistryTest, RecentJobsPrunesInMemoryOnly) {
  const auto path = dir_.path() / "jobs-history.json";
  make(path, {sample_record("recent", "2024-05-02T11:00:00Z"), sample_record("old", "2024-05-01T11:00:00Z")});
  // The record was one hour old and is now 25 hours old. The list leaves it out, but nothing is
  // written to disk, because the file is saved only when a job finishes.
  clocks_.system += 24h;  // now "recent" is too old as well
  EXPECT_TRUE(recent_jobs(*registry_).empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(JobRegistryTest, HistoryFileIsRewrittenAtEveryFinish) {
  const auto path = dir_.path() / "data" / "jobs-history.json";  // the folder is made on the way
  make(path);
  complete_job(start("install:a"), JobResult{JobResult::Installation{"i"}});
  clocks_.system += 1s;
  fail_job(start("install:b"), AppError{AppError::Cancelled{}});

  const auto history = recent_jobs(*registry_);
  ASSERT_EQ(history.size(), 2u);
  const std::string text = read_text(path);
  // The file is the indented history text plus one line feed, rewritten as a whole, so it matches
  // the list in memory after both finishes.
  EXPECT_EQ(text, job_history_to_json(history) + "\n");
  EXPECT_EQ(read_job_history(text).value(), history);
  EXPECT_EQ(load_job_history(path, clocks_.system), history);
}

TEST_F(JobRegistryTest, UnwritableHistoryOnlyWarns) {
  // A regular file takes the folder's name, so creating the folder for the history fails.
  write_text(dir_.path() / "blocker", "a file where a folder should be");
  make(dir_.path() / "blocker" / "jobs-history.json");
  // Created after the registry, so the single line counted below comes from finishing the job.
  test::LogCapture log;
  complete_job(start("install:a"), JobResult{});

  // Failing to save must not lose the finish: the event still goes out and the record stays in
  // memory.
  ASSERT_TRUE(events_.last().finished);
  EXPECT_EQ(recent_jobs(*registry_).size(), 1u);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // Only the start is compared, because the rest of the line depends on the system.
  EXPECT_EQ(lines[0].rfind("warning Auftragsverlauf nicht gespeichert: CreateDir ", 0), 0u) << lines[0];
}

TEST_F(JobRegistryTest, ManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kJobsEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int j = 0; j < kJobsEach; ++j) {
        // Threads have separate keys but reuse their own for 20 jobs, so a start succeeds only if
        // the previous finish has already freed the key.
        auto handle = start_job(registry_, JobKind::LibraryScan, "s", "k" + std::to_string(t), true);
        ASSERT_TRUE(handle);
        update_job_progress(*handle, 0.5, "p");
        job_cancel(*registry_, handle->id());
        if (j % 2 == 0) {
          complete_job(std::move(*handle), JobResult{});
        } else {
          fail_job(std::move(*handle), AppError{AppError::Cancelled{}});
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(active_jobs(*registry_).empty());
  // 8 × 20 = 160 records stay below the limit of 200, and the clocks stand still, so pruning
  // cannot hide a lost job.
  EXPECT_EQ(recent_jobs(*registry_).size(), static_cast<std::size_t>(kThreads * kJobsEach));
}

// --- Loading -------------------------------------------------------------------

class LoadJobHistoryTest : public ::testing::Test {
 protected:
  std::filesystem::path path() const { return dir_.path() / "jobs-history.json"; }
  // Searches by prefix, because the part of the name after "corrupt-" is chosen by the loader.
  std::vector<std::filesystem::path> set_aside_files() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().rfind("jobs-history.json.corrupt-", 0) == 0)
        found.push_back(entry.path());
    }
    return found;
  }

  test::TempDir dir_;
  // Takes over the default logger before the test body runs, so warnings from loading land here,
  // and gives it back afterwards.
  test::LogCapture log_;
  const UtcTime now_ = *parse_rfc3339("2024-05-02T12:00:00Z");
};

TEST_F(LoadJobHistoryTest, MissingFileIsAnEmptyHistory) {
  EXPECT_TRUE(load_job_history(path(), now_).empty());
  // No file is a normal state, for instance before the first job has finished, and must not cause
  // a warning.
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(LoadJobHistoryTest, ValidFileIsReadAndPruned) {
  std::vector<JobRecord> stored;
  for (int i = 0; i < 250; ++i)
    stored.push_back(sample_record("r" + std::to_string(i), "2024-05-02T11:30:00Z"));
  // The old record sits between r0 and r1. It is removed before the count is applied, so 200
  // recent ones remain up to r199; counting first would end at r198.
  stored.insert(stored.begin() + 1, sample_record("old", "2024-04-01T00:00:00Z"));
  write_text(path(), job_history_to_json(stored) + "\n");

  const auto history = load_job_history(path(), now_);
  ASSERT_EQ(history.size(), 200u);
  EXPECT_EQ(history[0].info.id, "r0");
  EXPECT_EQ(history[1].info.id, "r1");
  EXPECT_EQ(history[199].info.id, "r199");
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_TRUE(std::filesystem::exists(path()));
}

TEST_F(LoadJobHistoryTest, BadFilesAreSetAsideWithAWarning) {
  // Three ways to be invalid: broken syntax, valid JSON that lacks required members, and a leading
  // byte-order mark.
  const std::string texts[] = {
      "{kaputt", R"([{"info":{"id":"a"}}])",
      "\xEF\xBB\xBF[]",  // a byte-order mark is not JSON
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // Removes what the previous round set aside, so exactly one file is expected again.
    for (const auto& old : set_aside_files()) std::filesystem::remove(old);
    write_text(path(), text);

    EXPECT_TRUE(load_job_history(path(), now_).empty());
    EXPECT_FALSE(std::filesystem::exists(path()));
    const auto moved = set_aside_files();
    ASSERT_EQ(moved.size(), 1u);
    // The file is moved with its bytes unchanged, so its contents can still be inspected or
    // rescued.
    EXPECT_EQ(read_text(moved[0]), text);
    const auto lines = log_.lines();
    ASSERT_FALSE(lines.empty());
    // The log collects lines over all rounds, so only the last one belongs to this text.
    EXPECT_EQ(lines.back(), "warning jobs-history.json war ungültig und liegt jetzt in " + moved[0].string());
  }
}

TEST_F(LoadJobHistoryTest, UnreadableFileIsSetAsideToo) {
  std::filesystem::create_directory(path());  // opens, but cannot be read as a file
  EXPECT_TRUE(load_job_history(path(), now_).empty());
  // Setting aside works for a directory as well, which frees the path for a new history file.
  EXPECT_EQ(set_aside_files().size(), 1u);
  ASSERT_FALSE(log_.lines().empty());
  EXPECT_EQ(log_.lines().back().rfind("warning jobs-history.json war ungültig und liegt jetzt in ", 0), 0u);
}

}  // namespace
}  // namespace veltro
