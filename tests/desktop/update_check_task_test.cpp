/*
 * Checks when the automatic update check is due, what one run of it does and how it is scheduled.
 * The due rule is tested as a table against a fixed time. The fixture then calls run_update_check
 * with an App in a temp folder and a substitute check, so no network is involved: checks_ counts
 * the calls, and events_ collects what was emitted as text. The last test takes the longer way
 * through a Runtime and an EventForwarder to a fake port, and reads the port only after the
 * runtime has shut down.
 */
#include "update_check_task.hpp"

#include <future>

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"
#include "desktop/shell_fakes.hpp"

namespace veltro::shell {
namespace {

using namespace std::chrono_literals;

TEST(UpdateCheckDue, FollowsTheFrequencyAndTheLastCheck) {
  // A fixed time makes the boundary rows exact to the second. `at` subtracts its argument, so a
  // negative one lies in the future: at(-1h) is 13:00 on the same day.
  const UtcTime now = *parse_rfc3339("2024-06-15T12:00:00Z");
  const auto at = [&](std::chrono::nanoseconds ago) { return format_rfc3339(now - ago); };
  // The rows sit on both sides of each limit: weekly turns due at 156 hours, daily at 20. The row
  // with the other offset needs real time arithmetic: 18:00+02:00 is 16:00Z, exactly 20 hours
  // before `now`, while ignoring the offset would give 18 hours and no check.
  struct Case {
    const char* what;
    UpdateFrequency frequency;
    std::optional<std::string> last;
    bool due;
  } const cases[] = {
      {"weekly, never checked", UpdateFrequency::Weekly, std::nullopt, true},
      {"weekly, 6 days", UpdateFrequency::Weekly, at(144h), false},
      {"weekly, 6.5 days less a second", UpdateFrequency::Weekly, at(156h - 1s), false},
      {"weekly, exactly 6.5 days", UpdateFrequency::Weekly, at(156h), true},
      {"weekly, 6 days 13 hours", UpdateFrequency::Weekly, at(157h), true},
      {"daily, 19h59m", UpdateFrequency::Daily, at(19h + 59min), false},
      {"daily, exactly 20 hours", UpdateFrequency::Daily, at(20h), true},
      {"daily, a week", UpdateFrequency::Daily, at(168h), true},
      {"never, never checked", UpdateFrequency::Never, std::nullopt, false},
      {"never, long ago", UpdateFrequency::Never, at(24h * 400), false},
      {"unreadable time", UpdateFrequency::Weekly, "gestern", true},
      {"empty time", UpdateFrequency::Daily, "", true},
      {"other offset, same instant", UpdateFrequency::Daily, "2024-06-14T18:00:00+02:00", true},
      {"one hour ahead", UpdateFrequency::Weekly, at(-1h), false},
      {"one interval ahead", UpdateFrequency::Daily, at(-20h), false},
      // A clock that was far ahead must not stop checks for good.
      {"more than an interval ahead", UpdateFrequency::Daily, at(-20h - 1s), true},
      {"years ahead", UpdateFrequency::Weekly, "2031-01-01T00:00:00Z", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_check_due(UpdatesSettings{c.frequency, c.last}, now), c.due) << c.what;
  }
}

class UpdateCheckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_TRUE(app_);
    state_ = std::make_shared<ShellState>(app_);
  }
  // Changes the settings through the App, where run_update_check finds them. A failed ASSERT in
  // here leaves only this helper, not the test that called it.
  void set_updates(UpdateFrequency frequency, std::optional<std::string> last) {
    ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
      s.updates.frequency = frequency;
      s.updates.last_check_at = last;
      return {};
    }));
  }
  // The result is captured by value, so the returned check can be called after the argument is
  // gone. It also captures the fixture and must not outlive it.
  CheckForUpdate check_giving(tl::expected<UpdateCheckResult, AppError> result) {
    return [this, result](ShellState& state) {
      EXPECT_EQ(&state, state_.get());
      ++checks_;
      return result;
    };
  }

  veltro::test::TempDir dir_;
  std::shared_ptr<App> app_;
  std::shared_ptr<ShellState> state_;
  int checks_ = 0;
  std::vector<std::string> events_;
  std::function<void(const AppEvent&)> emit_ = [this](const AppEvent& e) {
    events_.push_back(std::string(app_event_name(e)) + " " + app_event_payload(e).dump());
  };
};

TEST_F(UpdateCheckRun, AFoundUpdateIsBroadcastAndNothingElse) {
  UpdateCheckResult found{true, "0.1.0", "0.2.0", std::nullopt, std::nullopt, "2024-06-15T12:00:00Z"};
  // The settings stay as a fresh App has them, and a check counts as due with them.
  EXPECT_TRUE(run_update_check(*state_, check_giving(found), emit_, utc_now()));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0],
            R"(update:available {"available":true,"checkedAt":"2024-06-15T12:00:00Z","currentVersion":"0.1.0",)"
            R"("date":null,"notes":null,"version":"0.2.0"})");

  // The return value tells that a check ran, not that it found something: this run answers true
  // but adds no event. It is due again because the substitute check stores no time.
  UpdateCheckResult none{false, "0.1.0", std::nullopt, std::nullopt, std::nullopt, "2024-06-15T12:00:00Z"};
  EXPECT_TRUE(run_update_check(*state_, check_giving(none), emit_, utc_now()));
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(checks_, 2);
}

TEST_F(UpdateCheckRun, AFailedCheckIsLoggedAtInfoLevel) {
  // Has to exist before the run, since it collects what is logged from here on.
  veltro::test::LogCapture log;
  EXPECT_TRUE(run_update_check(*state_, check_giving(tl::unexpected(AppError{AppError::UpdateFailed{"weg"}})),
                               emit_, utc_now()));
  EXPECT_TRUE(events_.empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            R"(info Automatische Update-Prüfung ohne Ergebnis: {"kind":"updateFailed","reason":"weg"})");
}

TEST_F(UpdateCheckRun, NoCheckWhenNotDue) {
  set_updates(UpdateFrequency::Never, std::nullopt);
  EXPECT_FALSE(run_update_check(*state_, check_giving(tl::unexpected(new_internal_error("x"))), emit_, utc_now()));
  // A last check made just now is far below the 20 hours that daily needs.
  set_updates(UpdateFrequency::Daily, now_rfc3339());
  EXPECT_FALSE(run_update_check(*state_, check_giving(tl::unexpected(new_internal_error("x"))), emit_, utc_now()));
  EXPECT_EQ(checks_, 0);
}

TEST_F(UpdateCheckRun, TheTaskRunsOnTheRuntimeAfterItsDelay) {
  Runtime runtime;
  auto forwarder = std::make_shared<EventForwarder>();
  auto port = std::make_shared<test::FakePort>();
  forwarder->attach(port);
  // A promise can be fulfilled once only; a second call of the check would throw here.
  std::promise<void> checked;
  auto check = [&](ShellState&) -> tl::expected<UpdateCheckResult, AppError> {
    checked.set_value();
    return UpdateCheckResult{true, "0.1.0", "9.0.0", "2024-06-01T00:00:00Z", "Neu", now_rfc3339()};
  };
  EXPECT_NE(auto_update_check_task(runtime, [this] { return state_; }, forwarder, check, 0ms), 0u);
  // The promise is set inside the check, before its result can be broadcast. Waiting for it alone
  // would be too early to read the port.
  checked.get_future().get();
  runtime.shutdown();  // waits for the task to end
  const auto sent = port->broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "update:available");

  // Without a state there is nothing to check; a pending run ends with the runtime.
  Runtime other;
  bool ran = false;
  const TimerId id = auto_update_check_task(
      other, [] { return std::shared_ptr<ShellState>(); }, forwarder,
      [&](ShellState&) -> tl::expected<UpdateCheckResult, AppError> {
        ran = true;
        return tl::unexpected(new_internal_error("x"));
      },
      1h);
  // The id shows that a run was scheduled, so `ran` staying false comes from the shutdown before
  // the hour was over.
  EXPECT_NE(id, 0u);
  other.shutdown();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace veltro::shell
