#include "events.hpp"

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"
#include "desktop/shell_fakes.hpp"

namespace veltro::shell {
namespace {

using test::FakePort;

TEST(ShellEvents, NamesAreCheckedByTheirCharacters) {
  struct Case {
    std::string_view name;
    bool valid;
  } const cases[] = {{"jobs:changed", true}, {"app:closeRequested", true}, {"a-b/c_d:9", true}, {"", false},
                     {"jobs changed", false}, {"jobs.changed", false},     {"jöbs", false}};
  for (const auto& c : cases) EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(ShellEvents, EmitBroadcastsNameAndCompactPayload) {
  FakePort port;
  emit_app_event(port, AppEvent{ProjectsChanged{}});
  emit_app_event(port, AppEvent{LibraryChanged{2, LibraryChangeReason::Meta}});
  const auto sent = port.broadcasts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "projects:changed");
  EXPECT_EQ(sent[0].payload, R"({"projectId":null})");
  EXPECT_EQ(sent[1].name, "library:changed");
  EXPECT_EQ(sent[1].payload, R"({"changedCount":2,"reason":"meta"})");
}

TEST(ShellEvents, AFailedBroadcastIsOnlyAWarning) {
  veltro::test::LogCapture log;
  FakePort port;
  port.broadcast_throws = true;
  emit_app_event(port, AppEvent{JobsChanged{}});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "warning Ereignis jobs:changed nicht gesendet: Fenster weg");
}

TEST(ShellEvents, TheCoreSinkDropsEventsWhileNoPortIsAttached) {
  auto forwarder = std::make_shared<EventForwarder>();
  const EventSink sink = forward_core_event(forwarder);
  auto port = std::make_shared<FakePort>();

  send_event(sink, ProgramsChanged{ProgramsChangeReason::Installed});  // before the window: dropped
  EXPECT_FALSE(forwarder->attached());
  forwarder->attach(port);
  EXPECT_TRUE(forwarder->attached());
  send_event(sink, ProgramsChanged{ProgramsChangeReason::Removed});
  forwarder->detach();
  send_event(sink, ProgramsChanged{ProgramsChangeReason::Rescanned});  // after the window: dropped

  const auto sent = port->broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "programs:changed");
  EXPECT_EQ(sent[0].payload, R"({"reason":"removed"})");
}

TEST(ShellEvents, JobsOfTheCoreReachThePage) {
  veltro::test::TempDir dir;
  auto forwarder = std::make_shared<EventForwarder>();
  auto port = std::make_shared<FakePort>();
  forwarder->attach(port);
  auto app = test::open_test_app(dir, forward_core_event(forwarder));
  ASSERT_TRUE(app);
  auto job = start_job(app->jobs, JobKind::PackImport, "Paket", "pack-import", true);
  ASSERT_TRUE(job);
  complete_job(std::move(*job), JobResult{});
  const auto sent = port->broadcasts();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front().name, "jobs:changed");
  EXPECT_EQ(nlohmann::json::parse(sent.front().payload).at("finished"), nullptr);
  EXPECT_NE(nlohmann::json::parse(sent.back().payload).at("finished"), nullptr);
}

}  // namespace
}  // namespace veltro::shell
