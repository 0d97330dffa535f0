/*
 * Runs background start plans, first directly through run_boot_plan and then through boot_task on
 * a Runtime. The fixture opens an app in a temporary folder, and its scripted steps append their
 * names to ran_, so a test can compare the order of execution with the captured log lines. Where a
 * worker thread is involved, promises carry what a step saw back to the test thread, and the
 * runtime is shut down before the objects the steps refer to go away. The default plan is checked
 * for the names and order of its steps, and a few of those steps are run for real.
 */
#include "boot_task.hpp"

#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"
#include "desktop/shell_fakes.hpp"

namespace veltro::shell {
namespace {

class BootTask : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_TRUE(app_);
  }

  // A step that records its name and fails when asked to.
  BootStep step(std::string_view name, std::string error = {}) {
    // The closure holds the fixture pointer and a view of the name, so a step must not outlive the
    // test and its name must come from storage that lasts, here string literals. The error text
    // picks the outcome: empty succeeds, "throw" raises an exception, and anything else is
    // returned as the error.
    return BootStep{name, [this, name, error](App& app) -> tl::expected<void, std::string> {
                      EXPECT_EQ(&app, app_.get());
                      ran_.emplace_back(name);
                      if (error == "throw") throw std::runtime_error("geworfen");
                      if (!error.empty()) return tl::unexpected(error);
                      return {};
                    }};
  }

  // Declared before app_ and therefore destroyed after it, so the folder outlasts the fixture's
  // own hold on the app that keeps its files there.
  veltro::test::TempDir dir_;
  std::shared_ptr<App> app_;
  std::vector<std::string> ran_;
};

// The second case shows the rule: recovery fails, so library and rescan never run, yet catalog
// does, which leaves {"recovery", "catalog"} in ran_. The third shows that a thrown exception ends
// a stage just as a returned error does. The expected log differs by stage: a maintenance failure
// is logged as an error, a catalog failure only as info.
TEST_F(BootTask, StepsRunInOrderAndAFailureEndsOnlyItsStage) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string_view, std::string>> maintenance;
    std::vector<std::pair<std::string_view, std::string>> catalog;
    std::vector<std::string> ran;
    std::vector<std::string> log;
  } const cases[] = {
      {"all pass", {{"recovery", ""}, {"library", ""}, {"rescan", ""}}, {{"catalog", ""}},
       {"recovery", "library", "rescan", "catalog"}, {}},
      {"a failed maintenance step skips the rest of its stage",
       {{"recovery", "Arbeitsthread abgebrochen: weg"}, {"library", ""}, {"rescan", ""}}, {{"catalog", ""}},
       {"recovery", "catalog"}, {"error Start im Hintergrund: Arbeitsthread abgebrochen: weg"}},
      {"a failing rescan still lets the catalog refresh run",
       {{"recovery", ""}, {"rescan", "throw"}}, {{"catalog", "kein Netz"}},
       {"recovery", "rescan", "catalog"},
       {"error Start im Hintergrund: geworfen", "info Katalog-Aktualisierung beim Start: kein Netz"}},
      {"nothing to do", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture is shared by all cases of the table, so names left by the previous case would be
    // counted here.
    ran_.clear();
    BootPlan plan;
    for (const auto& [name, error] : c.maintenance) plan.maintenance.push_back(step(name, error));
    for (const auto& [name, error] : c.catalog) plan.catalog.push_back(step(name, error));
    veltro::test::LogCapture log;
    run_boot_plan(*app_, plan);
    EXPECT_EQ(ran_, c.ran);
    EXPECT_EQ(log.lines(), c.log);
  }
}

TEST_F(BootTask, TheDefaultPlanLeavesTheCatalogAloneWithoutAutoRefresh) {
  // default_boot_plan receives only the runtime and cannot see this setting. The catalog step is
  // therefore in the plan either way, and the switch takes effect when the step runs.
  ASSERT_TRUE(app_->settings.modify([](Settings& s) -> Result<void> {
    s.catalog.auto_refresh = false;
    return {};
  }));
  Runtime runtime;
  BootPlan plan = default_boot_plan(runtime);
  ASSERT_EQ(plan.maintenance.size(), 2u);
  EXPECT_EQ(plan.maintenance[0].name, "library_open");
  EXPECT_EQ(plan.maintenance[1].name, "programs_rescan");
  ASSERT_EQ(plan.catalog.size(), 1u);
  EXPECT_EQ(plan.catalog[0].name, "catalog_refresh");
  plan.maintenance.clear();  // detection of this machine's programs is not the point here
  veltro::test::LogCapture log;
  run_boot_plan(*app_, plan);
  // A switched-off refresh counts as success; an error returned by the step would have shown up as
  // an info line.
  EXPECT_TRUE(log.lines().empty());
  // No refresh was attempted, so the status records none.
  EXPECT_FALSE(catalog_status_snapshot(app_->catalog).last_check_at);
}

TEST_F(BootTask, RunsOnTheRuntimeWithItsOwnReferenceToTheApp) {
  Runtime runtime;
  std::promise<std::thread::id> where;
  BootPlan plan;
  plan.catalog.push_back(BootStep{"probe", [&](App&) -> tl::expected<void, std::string> {
                                    where.set_value(std::this_thread::get_id());
                                    return {};
                                  }});
  // Taken before boot_task copies the pointer, so it is the count to which the app must return
  // once the task is gone.
  const long before = app_.use_count();
  boot_task(runtime, app_, std::move(plan));
  // get() blocks until the probe has run, and the differing thread id proves that the step did not
  // run inside the boot_task call.
  EXPECT_NE(where.get_future().get(), std::this_thread::get_id());
  // The probe fulfils its promise while the task is still inside the step and holds its reference.
  // Comparing the count before the shutdown would race with the release of that reference.
  runtime.shutdown();
  EXPECT_EQ(app_.use_count(), before);
}

// The recovery gate: closed from the moment the task is queued until its
// recovery steps have ended, whatever their outcome; the rest of the
// maintenance only runs after a successful recovery, the catalog stage always.
TEST_F(BootTask, RecoveryGateIsClosedUntilTheRecoveryStepsHaveEnded) {
  for (const std::string outcome : {"", "Arbeitsthread abgebrochen: weg", "throw"}) {
    SCOPED_TRACE(outcome);
    // Each outcome opens its own app, so that every pass starts with a gate no earlier pass has
    // touched.
    auto app = test::open_test_app(dir_);
    ASSERT_TRUE(app);
    Runtime runtime;
    std::promise<void> release;
    // Holds the recovery step back until the test thread releases it. Without this the step could
    // end before the closed gate is checked.
    auto released = release.get_future().share();
    std::promise<bool> gate_during_recovery;
    std::promise<bool> gate_during_rescan;
    bool rescan_ran = false;
    BootPlan plan;
    plan.recovery.push_back(BootStep{"recovery", [&](App& a) -> tl::expected<void, std::string> {
                                       gate_during_recovery.set_value(a.recovery_gate.is_open());
                                       released.wait();
                                       if (outcome == "throw") throw std::runtime_error("geworfen");
                                       if (!outcome.empty()) return tl::unexpected(outcome);
                                       return {};
                                     }});
    plan.maintenance.push_back(BootStep{"rescan", [&](App& a) -> tl::expected<void, std::string> {
                                          rescan_ran = true;
                                          gate_during_rescan.set_value(a.recovery_gate.is_open());
                                          return {};
                                        }});
    std::promise<void> catalog_done;
    plan.catalog.push_back(BootStep{"catalog", [&](App&) -> tl::expected<void, std::string> {
                                      catalog_done.set_value();
                                      return {};
                                    }});
    veltro::test::LogCapture log;
    boot_task(runtime, app, std::move(plan));
    // Holds whether or not the worker has started yet, because recovery cannot end before release
    // is set.
    EXPECT_FALSE(app->recovery_gate.is_open());
    EXPECT_FALSE(gate_during_recovery.get_future().get());
    release.set_value();
    app->wait_for_recovery();
    EXPECT_TRUE(app->recovery_gate.is_open());
    // The catalog stage comes after the maintenance, so once it has reported, rescan_ran is final
    // and can be read as a plain bool.
    catalog_done.get_future().wait();
    EXPECT_EQ(rescan_ran, outcome.empty());
    // After a failed recovery nobody fulfils the rescan promise, and asking its future would block
    // for good.
    if (rescan_ran) {
      EXPECT_TRUE(gate_during_rescan.get_future().get());
    }
    // The promises were declared after the runtime and are destroyed before it, so the work that
    // refers to them has to end here.
    runtime.shutdown();
  }
}

TEST_F(BootTask, GateOpensAtOnceWhenTheRuntimeTakesNoMoreWork) {
  Runtime runtime;
  runtime.shutdown();
  // No task will ever run to open the gate, so boot_task has to leave it open itself; otherwise
  // wait_for_recovery would have nothing to wait for. The check follows without any waiting.
  boot_task(runtime, app_, BootPlan{});
  EXPECT_TRUE(app_->recovery_gate.is_open());
}

TEST_F(BootTask, TheDefaultPlanRecoversFirst) {
  Runtime runtime;
  BootPlan plan = default_boot_plan(runtime);
  ASSERT_EQ(plan.recovery.size(), 2u);
  EXPECT_EQ(plan.recovery[0].name, "install_recovery");
  EXPECT_EQ(plan.recovery[1].name, "setup_recovery");
  // The settings' programs folder and the setup journals do not exist yet:
  // nothing to do, no error.
  veltro::test::LogCapture log;
  // Called directly rather than through run_boot_plan, which would turn a failure into a log line
  // and hide the result.
  EXPECT_TRUE(plan.recovery[0].run(*app_));
  EXPECT_TRUE(plan.recovery[1].run(*app_));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace veltro::shell
