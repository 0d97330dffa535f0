/*
 * Calls app_info and app_close directly, without a dispatcher. The close hooks record exit codes
 * and count sleeps instead of ending the process or waiting, so app_close returns and its whole
 * course can be checked. Jobs are started in the app's own job list and remain running until a
 * test ends them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "app/info.hpp"
#include "commands/app.hpp"

namespace veltro::commands {
namespace {

class AppCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOpenParams p = test::test_app_params(dir_.path());
    p.app_version = "1.4.0-beta.2+7";
    p.host = current_host("Debian GNU/Linux 12");
    p.build_channel = BuildChannel::Beta;
    app_ = test::open_test_app(std::move(p));
    ASSERT_NE(app_, nullptr);
  }

  // The sleep hook is also the place where a test can change a job between two checks of the
  // waiting loop, by way of on_sleep_. The hooks refer to the fixture and must not outlive it.
  CloseHooks hooks() {
    return CloseHooks{[this](int code) { exits_.push_back(code); }, [this](std::chrono::milliseconds d) {
                        ++sleeps_;
                        if (on_sleep_) on_sleep_();
                        (void)d;
                      }};
  }

  // Reduces a reply to one comparable string: the id of the blocking job, or a marker in brackets.
  // A refusal in text form would make std::get throw, which also fails the test.
  std::string busy_job(const Reply& reply) {
    if (reply) return "(answered)";
    const auto& error = std::get<AppError>(reply.error().v);
    const auto* busy = std::get_if<AppError::Busy>(&error.v);
    return busy && busy->job_id ? *busy->job_id : "(other error)";
  }

  test::TempDir dir_;
  std::shared_ptr<App> app_;
  std::vector<int> exits_;
  int sleeps_ = 0;
  std::function<void()> on_sleep_;
};

TEST_F(AppCommands, InfoHasEveryKeyInOrderWithFoldersInDisplayForm) {
  const auto info = app_info(*app_);
  ASSERT_TRUE(info);
  // Compared as raw text because parsing would lose the key order. The architecture is taken from
  // the app, as it depends on the machine.
  EXPECT_EQ(*info, R"({"appVersion":"1.4.0-beta.2+7","contractVersion":"0.3.0","os":"linux","arch":")" +
                       std::string(json_name(app_->host.arch)) +
                       R"(","osVersion":"Debian GNU/Linux 12","dataDir":"~/data","logsDir":"~/data/logs",)"
                       R"("buildChannel":"beta"})");
  EXPECT_EQ(app_info(*app_).value(), *info) << "fixed for the life of the process";
}

TEST_F(AppCommands, CloseWithoutForceRefusesWhileJobsRunAndNamesTheFirst) {
  // The last argument tells whether the job can be cancelled.
  auto first = start_job(app_->jobs, JobKind::PackImport, "Paket", "a", true);
  auto second = start_job(app_->jobs, JobKind::PackImport, "Paket", "b", true);
  ASSERT_TRUE(first && second);

  EXPECT_EQ(busy_job(app_close(*app_, R"({"force":false})", hooks())), first->id());
  EXPECT_TRUE(exits_.empty());
  // A refused close must leave no trace: the app is not marked as closing and the jobs keep
  // running uncancelled.
  EXPECT_FALSE(app_->closing.load());
  EXPECT_FALSE(first->is_cancelled());
}

TEST_F(AppCommands, CloseExitsAtOnceWhenNothingCanBeCancelled) {
  for (const char* req : {R"({"force":false})", R"({"force":true})"}) {
    exits_.clear();
    EXPECT_EQ(app_close(*app_, req, hooks()).value(), "null") << req;
    EXPECT_EQ(exits_, std::vector<int>{0}) << req;
  }
  EXPECT_EQ(sleeps_, 0);
  EXPECT_TRUE(app_->closing.load());

  // A job that cannot be cancelled is cut off by the exit, without a wait.
  auto stuck = start_job(app_->jobs, JobKind::PackImport, "Paket", "stuck", false);
  ASSERT_TRUE(stuck);
  exits_.clear();
  EXPECT_EQ(app_close(*app_, R"({"force":true})", hooks()).value(), "null");
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_EQ(sleeps_, 0);
}

TEST_F(AppCommands, ForcedCloseCancelsAndWaitsUntilTheJobsEnd) {
  auto job = start_job(app_->jobs, JobKind::PackImport, "Paket", "a", true);
  ASSERT_TRUE(job);
  // The worker notices its token during the first sleep.
  on_sleep_ = [&] {
    // The close cancels the job and sleeps once; during that sleep the job ends, and the next
    // check finds nothing left to wait for. Hence exactly one sleep. The finished() test keeps the
    // job from being ended twice.
    if (job->is_cancelled() && !job->finished()) fail_job(std::move(*job), AppError{AppError::Cancelled{}});
  };
  EXPECT_EQ(app_close(*app_, R"({"force":true})", hooks()).value(), "null");
  EXPECT_EQ(sleeps_, 1);
  EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(AppCommands, ForcedCloseGivesUpAfterTheLastCheck) {
  auto cancellable = start_job(app_->jobs, JobKind::PackImport, "Paket", "a", true);
  auto stuck = start_job(app_->jobs, JobKind::PackImport, "Paket", "b", false);
  ASSERT_TRUE(cancellable && stuck);
  EXPECT_EQ(app_close(*app_, R"({"force":true})", hooks()).value(), "null");
  // The cancelled job never reacts, so the loop uses up all its checks and then exits with code 0
  // all the same. A hanging job can delay the exit but not prevent it.
  EXPECT_EQ(sleeps_, kCloseMaxChecks);
  EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(AppCommands, CloseRefusesARequestWithoutABooleanForce) {
  for (const char* req : {"{}", R"({"force":"ja"})"}) {
    const auto reply = app_close(*app_, req, hooks());
    ASSERT_FALSE(reply);
    ASSERT_TRUE(std::holds_alternative<std::string>(reply.error().v)) << req;
    // The request is refused while being read, so the error is text and not an AppError, and no
    // exit follows.
    EXPECT_NE(std::get<std::string>(reply.error().v).find("invalid args `req` for command `app_close`"),
              std::string::npos);
  }
  EXPECT_TRUE(exits_.empty());
}

}  // namespace
}  // namespace veltro::commands
