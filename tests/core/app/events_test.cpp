/*
 * Checks how a job change becomes JSON and how it reaches an event sink. The payload tests build a
 * JobsChanged by hand and compare the dumped text, so key order and number format count as well as
 * the values. The sink tests then pass events through send_event with no sink, a counting sink and
 * a throwing one.
 */
#include "app/events.hpp"

#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"
#include "json/writer.hpp"

namespace veltro {
namespace {

TEST(JobsChangedPayload, KeysInByteOrderAndNullForNoRecord) {
  JobInfo info = test::sample_info();
  // NaN stands for unknown progress and has to come out as null, as the expected text shows.
  info.progress = std::numeric_limits<double>::quiet_NaN();
  info.phase = "Prüfen";
  const JobsChanged started{{info}, std::nullopt};
  EXPECT_EQ(json::dump(jobs_changed_payload(started)),
            R"({"active":[{"cancellable":true,"id":"j1","kind":"install","needsAttention":false,)"
            R"("phase":"Prüfen","progress":null,"startedAt":"2024-05-02T11:00:00Z","subject":"Blender"}],)"
            R"("finished":null})");

  JobRecord record = test::sample_record("j0", "2024-05-02T12:00:00Z");
  const JobsChanged finished{{}, record};
  const nlohmann::json payload = jobs_changed_payload(finished);
  EXPECT_EQ(payload.at("active"), nlohmann::json::array());
  EXPECT_EQ(payload.at("finished"), job_record_to_value(record));
  EXPECT_EQ(json::dump(payload.at("finished").at("result")),
            R"({"installationId":"inst-1","kind":"installation"})");
  // A whole number keeps its decimal point: 1.0, not 1.
  EXPECT_EQ(json::dump(payload.at("finished").at("info").at("progress")), "1.0");
}

TEST(AppEvents, NameAndPayloadByKind) {
  const AppEvent event = JobsChanged{};
  EXPECT_EQ(app_event_name(event), "jobs:changed");
  EXPECT_EQ(json::dump(app_event_payload(event)), R"({"active":[],"finished":null})");
}

TEST(AppEvents, SendHandsTheEventOverAndSurvivesAFailingSink) {
  send_event(nullptr, JobsChanged{});  // no sink: dropped

  int calls = 0;
  // The comparison adds 1 only if the event arrives with its one active job, so a lost or emptied
  // event leaves calls at 0.
  send_event(make_event_sink([&](AppEvent e) { calls += std::get<JobsChanged>(e).active.size() == 1; }),
             JobsChanged{{test::sample_info()}, std::nullopt});
  EXPECT_EQ(calls, 1);

  test::LogCapture log;
  // The exception must not leave send_event; its text ends up in a single warning line instead.
  send_event(make_event_sink([](AppEvent) { throw std::runtime_error("Fenster weg"); }), JobsChanged{});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "warning Ereignis jobs:changed nicht gesendet: Fenster weg");
}

}  // namespace
}  // namespace veltro
