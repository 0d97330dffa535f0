#include <gtest/gtest.h>

#include <netdb.h>

#include <algorithm>
#include <mutex>

#include "app/install_ops.hpp"
#include "download/http_client.hpp"
#include "install/events.hpp"
#include "core/install/install_fixture.hpp"
#include "desktop/test_app.hpp"
#include "core/file_text.hpp"
#include "install/exec.hpp"
#include "install/staging_area.hpp"
#include "jobs/registry.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so that nested files can be written in one call.
void put_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  test::write_bytes(path, bytes);
}

// An App whose install plan is the test program with its download already in
// the cache, so no request leaves the process.
class InstallStart : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(offline_params(), make_event_sink([this](AppEvent e) {
                                 // app_events_ is touched only under mutex_, here and in
                                 // installed_announcements.
                                 std::lock_guard lock(mutex_);
                                 app_events_.push_back(std::move(e));
                               }));
    ASSERT_TRUE(app_);
    bytes_ = test::program_tar_xz();
    record_ = test::program_record(dir_.path() / "programs", bytes_);
    // The name in the cache is derived from the artifact, so record_ has to be filled first. A
    // file at any other path would be missed and the run would try to download.
    const fs::path cached = complete_download_path(app_->paths.data_dir / "downloads", record_.artifact);
    fs::create_directories(cached.parent_path());
    test::write_bytes(cached, bytes_);
    // Does the visible part of a commit: it moves the staged files to the target and writes no
    // state. The parent folder is created first because a rename does not create it. Tests that
    // need the recorded installation use managed_install_disk_ops instead.
    disk_.commit = [this](StateStore&, std::string_view job_id, const InstallPlanRecord& plan, const fs::path& staging,
                          const StoredInstallation&) -> tl::expected<void, InstallError> {
      commit_job_ = std::string(job_id);
      fs::create_directories(plan.target_dir.parent_path());
      fs::rename(staging, plan.target_dir);
      return {};
    };
    // Notes its arguments before it deletes the staging folder, so a test can check both that the
    // clean-up was asked for and what it was given.
    disk_.remove_leftovers = [this](const fs::path& root, const fs::path& staging, std::string_view job_id) {
      leftovers_.push_back({root, staging, std::string(job_id)});
      fs::remove_all(staging);
    };
  }

  // Every connection is refused before it leaves the process.
  AppOpenParams offline_params() const {
    AppOpenParams params = test::test_app_params(dir_.path());
    params.http_options.connect_to = "127.0.0.1:9";
    return params;
  }

  // The consent repeats the plan's id, checksum, licence and target folder. Tests that want a
  // refusal change one of these afterwards.
  InstallStartReq request() const {
    return InstallStartReq{record_.plan.plan_id,
                           InstallConsent{record_.plan.plan_id, record_.artifact.sha256, record_.plan.license.spdx,
                                          record_.plan.target.dir, "2026-01-01T00:00:00Z"}};
  }

  // Passes disk_ as it is at the time of the call, so a test that swaps it has to do so before
  // starting.
  Result<InstallationView> start(const InstallStartReq& req) {
    return start_install(*app_, req, [this](InstallEvent e) { on_channel(std::move(e)); }, {}, disk_);
  }

  // Cancels from inside the callback, at the first moment the job id is known, so the run is
  // already cancelled when it goes on after Started.
  void on_channel(InstallEvent e) {
    channel_.push_back(e);
    if (cancel_on_start_ && std::holds_alternative<InstallEvent::Started>(e.v)) {
      job_cancel(*app_->jobs, std::get<InstallEvent::Started>(e.v).job_id);
    }
  }

  // The newest job comes first: the tests read index 0 for the run that has just ended.
  std::vector<JobRecord> history() const { return recent_jobs(*app_->jobs); }

  // What a run left in the staging area besides our marker.
  std::set<std::string> staging_left() const {
    auto names = test::names_in(record_.programs_root / ".staging");
    // The marker is expected to stay after a run, so it is taken out and an empty result means
    // nothing else was left.
    names.erase(std::string(kStagingMarkerName));
    return names;
  }

  std::size_t installed_announcements() {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(app_events_.begin(), app_events_.end(), [](const AppEvent& e) {
      const auto* changed = std::get_if<ProgramsChanged>(&e);
      return changed && changed->reason == ProgramsChangeReason::Installed;
    }));
  }

  struct Leftovers {
    fs::path root, staging;
    std::string job_id;
  };

  // Declared before app_ and therefore destroyed after it, so the fixture lets go of the App
  // before the folder it works in.
  test::TempDir dir_;
  std::shared_ptr<App> app_;
  std::string bytes_;
  InstallPlanRecord record_;
  InstallDiskOps disk_;
  std::mutex mutex_;
  std::vector<AppEvent> app_events_;
  std::vector<InstallEvent> channel_;
  std::vector<Leftovers> leftovers_;
  std::string commit_job_;
  bool cancel_on_start_ = false;
};

TEST_F(InstallStart, AStartedPlanInstallsOnceFinishesItsJobAndAnnouncesTheInstallation) {
  app_->install_plans.insert(record_.plan.plan_id, record_);
  auto view = start(request());
  ASSERT_TRUE(view) << core_error_text(view.error());
  EXPECT_EQ(view->id, "veltro:prog:1.0");
  EXPECT_TRUE(fs::is_regular_file(record_.target_dir / "bin" / "tool"));
  ASSERT_FALSE(channel_.empty());
  EXPECT_EQ(std::get<InstallEvent::Finished>(channel_.back().v).installation, *view);

  const auto jobs = history();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].info.kind, JobKind::Install);
  EXPECT_EQ(jobs[0].info.subject, "Prog");
  EXPECT_EQ(jobs[0].info.id, commit_job_);
  // The channel, the commit and the job history must all name the same job.
  EXPECT_EQ(std::get<InstallEvent::Started>(channel_.front().v).job_id, commit_job_);
  EXPECT_EQ(jobs[0].outcome, JobOutcome::Succeeded);
  EXPECT_EQ(jobs[0].result, (JobResult{JobResult::Installation{"veltro:prog:1.0"}}));
  EXPECT_EQ(installed_announcements(), 1u);
  // After a success there is nothing to clean up, as the commit has moved the staging folder to
  // the target.
  EXPECT_TRUE(leftovers_.empty());

  // The first start used the plan up, so the same request now fails as expired, and the history
  // still holds one job because the refusal comes before a job is started.
  auto again = start(request());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), (CoreError{PlanExpired{record_.plan.plan_id}}));
  EXPECT_EQ(history().size(), 1u);
}

TEST_F(InstallStart, RefusedStartsUseThePlanUpAndLeaveAJobOnlyOnceOneStarted) {
  app_->install_plans.insert(record_.plan.plan_id, record_);
  // An unknown plan id is refused before a job exists, which is why the history stays empty; the
  // stored plan is not used up by it.
  auto unknown = start(InstallStartReq{"other", request().consent});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), (CoreError{PlanExpired{"other"}}));
  EXPECT_TRUE(history().empty());

  InstallStartReq mismatch = request();
  // The extra slash names the same folder, but the consent is compared as text, so it no longer
  // matches. By then the job has started, so this refusal is recorded as a failed job, unlike the
  // one above.
  mismatch.consent.target_dir += "/";
  auto refused = start(mismatch);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (CoreError{InstallError{InstallError::ConsentMismatch{record_.plan.plan_id}}}));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].outcome, JobOutcome::Failed);
  ASSERT_TRUE(history()[0].error);
  EXPECT_EQ(history()[0].error->kind(), "consentMismatch");
  EXPECT_FALSE(start(request()));  // a new preview is needed

  app_->install_plans.insert(record_.plan.plan_id, record_);
  // Holds the key "install:prog", so the next start for the same program collides with it and must
  // report the id of this job.
  auto running = start_job(app_->jobs, JobKind::Install, "Prog", "install:prog", true);
  ASSERT_TRUE(running);
  auto busy = start(request());
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), (CoreError{CoreError::Busy{BusyInfo{BusyReason::JobRunning, running->id()}}}));
  // Still the mismatch from before: the refused start adds no record, and the running job is not
  // part of the history yet.
  EXPECT_EQ(history().size(), 1u);
  // With the job ended it can no longer be what blocks a start; the following one fails because
  // the busy attempt used the plan up as well.
  complete_job(std::move(*running), JobResult{});
  EXPECT_FALSE(start(request()));
  EXPECT_TRUE(leftovers_.empty());
  EXPECT_EQ(installed_announcements(), 0u);
}

TEST_F(InstallStart, AFailedOrCancelledRunRemovesItsLeftoversAndEndsTheJobAccordingly) {
  struct Case {
    const char* name;
    std::string exe;
    bool cancel;
    JobOutcome outcome;
    std::string_view kind;
  };
  // The first case names a program file that the archive does not contain, so the run fails after
  // unpacking. The second has a valid file and is stopped through cancel_on_start_.
  for (const Case& c : {Case{"content check fails", "bin/missing", false, JobOutcome::Failed, "installVerificationFailed"},
                        Case{"cancelled at the start", "bin/tool", true, JobOutcome::Cancelled, "cancelled"}}) {
    SCOPED_TRACE(c.name);
    // The consent does not cover the program file, so this change still passes the consent check
    // and the run gets as far as the content check.
    record_.artifact.launch.exe = c.exe;
    cancel_on_start_ = c.cancel;
    leftovers_.clear();
    // Needed on every pass, since the start before it used the plan up.
    app_->install_plans.insert(record_.plan.plan_id, record_);
    auto result = start(request());
    ASSERT_FALSE(result);
    const auto jobs = history();
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs[0].outcome, c.outcome);
    ASSERT_TRUE(jobs[0].error);
    EXPECT_EQ(jobs[0].error->kind(), c.kind);
    ASSERT_EQ(leftovers_.size(), 1u);
    EXPECT_EQ(leftovers_[0].root, record_.programs_root);
    EXPECT_EQ(leftovers_[0].job_id, jobs[0].info.id);
    // The staging folder is named after the job, which lets one run's leftovers be removed without
    // touching another's.
    EXPECT_EQ(leftovers_[0].staging, record_.programs_root / ".staging" / jobs[0].info.id);
    EXPECT_FALSE(fs::exists(leftovers_[0].staging));
    EXPECT_FALSE(fs::exists(record_.target_dir));
  }
  EXPECT_EQ(installed_announcements(), 0u);
}

// Offline the program's host does not resolve: the channel's retry reason says
// so in German; the resolver's own text stays out of it.
TEST_F(InstallStart, OfflineTheChannelSaysInGermanThatTheServerWasNotFound) {
  // Uses folders of its own, apart from the cache that SetUp filled, so this run has to go to the
  // network.
  AppOpenParams params = test::test_app_params(dir_.path() / "offline");
  params.http_options.connect_to = "127.0.0.1:9";
  // Fails each lookup at once. Its English text is what the last check searches for, to prove that
  // it does not reach the channel.
  params.http_options.resolve = [](const std::string&) -> tl::expected<std::vector<IpAddress>, ResolveError> {
    return tl::unexpected(ResolveError{EAI_NONAME, "Name or service not known"});
  };
  auto offline = test::open_test_app(params);
  ASSERT_TRUE(offline);
  offline->install_plans.insert(record_.plan.plan_id, record_);
  std::vector<InstallEvent> channel;
  auto result = start_install(*offline, request(), [&](InstallEvent e) {
    // The first retry is announced; cancelling then spares the pauses of the others.
    if (std::holds_alternative<InstallEvent::Retrying>(e.v)) {
      // Ending the job here does not hide the event: it is added to channel right afterwards.
      for (const auto& job : active_jobs(*offline->jobs)) job_cancel(*offline->jobs, job.id);
    }
    channel.push_back(std::move(e));
  }, {}, disk_);
  ASSERT_FALSE(result);
  const auto retry = std::find_if(channel.begin(), channel.end(), [](const InstallEvent& e) {
    return std::holds_alternative<InstallEvent::Retrying>(e.v);
  });
  ASSERT_NE(retry, channel.end());
  const std::string json = install_event_json(*retry);
  // The host's name stands between this piece and the next, so the two are searched for
  // separately.
  EXPECT_NE(json.find("\"reason\":\"Netzwerkfehler bei "), std::string::npos) << json;
  EXPECT_NE(json.find(": Der Server ließ sich nicht finden (keine Verbindung?)\""), std::string::npos) << json;
  EXPECT_EQ(json.find("Name or service"), std::string::npos) << json;
}

TEST_F(InstallStart, WithTheRealSwapTheInstallationIsRecordedAndAFailedRunLeavesNothingInTheStagingArea) {
  // From here on commit_job_ and leftovers_ stay empty, so the test looks at the saved state and
  // the folders instead.
  disk_ = managed_install_disk_ops();
  app_->install_plans.insert(record_.plan.plan_id, record_);
  auto view = start(request());
  ASSERT_TRUE(view) << core_error_text(view.error());
  const PersistedState state = app_->state.snapshot();
  ASSERT_EQ(state.installations.size(), 1u);
  EXPECT_EQ(state.installations[0].id, "veltro:prog:1.0");
  EXPECT_EQ(state.installations[0].path, record_.target_dir);
  EXPECT_TRUE(fs::is_regular_file(record_.target_dir / "bin" / "tool"));

  // The success took the cached download away; the next run needs it again.
  test::write_bytes(complete_download_path(app_->paths.data_dir / "downloads", record_.artifact), bytes_);
  // A copy with the same artifact checksum, so it uses the same cached archive and differs only in
  // the program file it expects.
  InstallPlanRecord broken = record_;
  broken.plan.plan_id = "plan-2";
  broken.artifact.launch.exe = "bin/missing";
  broken.target_recorded = true;  // the plan met the installation just made
  app_->install_plans.insert(broken.plan.plan_id, broken);
  InstallStartReq req = request();
  // Both ids have to change: the first finds the plan, the second must agree with it, or the start
  // would end in a consent mismatch before it reaches the staging area.
  req.plan_id = req.consent.plan_id = "plan-2";
  ASSERT_FALSE(start(req));
  EXPECT_TRUE(staging_left().empty());
  EXPECT_EQ(app_->state.snapshot().installations.size(), 1u);
  // The failed run had the same target folder, so this shows that it left the earlier installation
  // in place.
  EXPECT_TRUE(fs::is_regular_file(record_.target_dir / "bin" / "tool"));
}

TEST_F(InstallStart, AFailedDiskImageRunHasItsMountFolderRemoved) {
  // The same App folders, now with disk-image tools whose attach fails.
  auto runner = std::make_shared<test::FakeRunner>(
      [](const test::FakeRunner::Call&) { return test::exited(1, "", "hdiutil: attach failed"); });
  // Copies the environment so that only the runner differs. This has to happen before app_ is
  // reset, as it reads from the old App.
  auto env = std::make_shared<DetectEnv>(*app_->detect_env);
  env->runner = runner;
  AppOpenParams params = offline_params();
  params.detect_env = env;
  // Lets go of the first App before the second opens the same folders. Assigning directly would
  // open the new one while the old one still exists.
  app_.reset();
  app_ = test::open_test_app(std::move(params));
  ASSERT_TRUE(app_);
  disk_ = managed_install_disk_ops();

  // The bytes need not be a real image, because the runner answers each call with exit code 1 and
  // nothing is ever mounted.
  const std::string image = "disk image";
  record_ = test::program_record(dir_.path() / "programs", image, ArtifactKind::Dmg);
  record_.artifact.mac_app_name = "Prog.app";
  record_.target_dir = record_.programs_root / "Prog.app";
  // Has to follow target_dir, since request takes the consented folder from the plan.
  record_.plan.target.dir = record_.target_dir.string();
  const fs::path cached = complete_download_path(app_->paths.data_dir / "downloads", record_.artifact);
  test::write_bytes(cached, image);
  app_->install_plans.insert(record_.plan.plan_id, record_);

  auto result = start(request());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (CoreError{InstallError{InstallError::Process{
                                "hdiutil attach endete mit Some(1): hdiutil: attach failed"}}}));
  // Just the attach: after its failure there is nothing to detach, so no second command may run.
  ASSERT_EQ(runner->calls().size(), 1u);
  // Takes the mount folder from the recorded command itself, as its sixth argument, and so checks
  // the very folder that was passed to the tool.
  const fs::path mount_base = runner->calls()[0].args[5];
  EXPECT_EQ(mount_base.parent_path(), record_.programs_root / ".staging");
  EXPECT_FALSE(fs::exists(mount_base));
  EXPECT_TRUE(staging_left().empty());
  EXPECT_TRUE(fs::exists(cached));  // kept for the next attempt
}

// In a programs folder the user chose, a folder of the target's name that no
// recorded installation owns, or a ".staging" that we did not make, is the
// user's: the start is refused with the reason, before anything is loaded,
// moved or deleted.
TEST_F(InstallStart, RefusesToUseAFolderThatIsNotOurs) {
  struct Case {
    const char* name;
    fs::path folder;        // the user's, below the programs folder
    std::string field;      // of the refusal
    std::string named;      // in its reason
  };
  const fs::path root = record_.programs_root;
  // Each row puts the user's folder where the start would need its own. The field tells the two
  // refusals apart: targetDir for the target itself, programsDir for a staging folder without our
  // marker.
  const std::vector<Case> cases = {
      {"a folder at the target", root / "prog" / "1.0", "targetDir", "„" + record_.plan.target.dir + "“ ist schon da"},
      {"a staging folder of a web project", root / ".staging", "programsDir", "/.staging“, der nicht von Veltro Studio stammt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's folder, so that each refusal has a single cause.
    fs::remove_all(root);
    put_file(c.folder / "entwurf.html", "<html>Entwurf</html>\n");
    // The length of 10 is given because the bytes contain a zero, at which a plain string literal
    // would be cut off after eight.
    put_file(c.folder / "bilder" / "a.png", std::string("\x89PNG\r\n\x1a\n\0\x01", 10));
    // Looks like a journal by its name but holds no JSON; a clean-up that goes by file names must
    // not remove it.
    put_file(c.folder / "notiz.journal.json", "keine Zeile JSON");
    // The whole tree is compared afterwards, so a file that was added, moved or deleted is
    // noticed, the staging marker included.
    const auto before = test::tree_of(root);
    // Emptied so that the check below speaks for this case only.
    commit_job_.clear();
    app_->install_plans.insert(record_.plan.plan_id, record_);

    auto result = start(request());
    ASSERT_FALSE(result);
    const auto* refused = std::get_if<InstallError>(&result.error().v);
    ASSERT_NE(refused, nullptr);
    // The refusal is wrapped twice: an InvalidInput inside an InstallError inside the CoreError,
    // so it is unpacked in two steps.
    const auto* input = std::get_if<InvalidInput>(&refused->v);
    ASSERT_NE(input, nullptr) << core_error_text(result.error());
    EXPECT_EQ(input->field, c.field);
    EXPECT_NE(input->reason.find(c.named), std::string::npos) << input->reason;
    EXPECT_EQ(test::tree_of(root), before);
    EXPECT_TRUE(commit_job_.empty());
    // channel_ is not cleared between the cases, so only its last event is looked at: there may be
    // none, but it must not be Finished.
    EXPECT_TRUE(channel_.empty() || !std::holds_alternative<InstallEvent::Finished>(channel_.back().v));
    EXPECT_EQ(history().front().outcome, JobOutcome::Failed);
  }
}

}  // namespace
}  // namespace veltro
