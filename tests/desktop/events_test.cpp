/*
 * Checks how typed events become named JSON messages: app events go out as broadcasts, install
 * events on one numbered channel. A fake port records what would reach the page, so names, payload
 * texts and order are compared exactly. Core code sends into a sink whose forwarder passes events
 * on while a port is attached and drops the rest. A failed delivery must end in a log line and
 * leave the sender running.
 */
#include "events.hpp"

#include <gtest/gtest.h>

#include "commands/table.hpp"
#include "core/jobs/job_test_support.hpp"
#include "desktop/shell_fakes.hpp"
#include "install/job_progress.hpp"

namespace veltro::shell {
namespace {

using test::FakePort;

// Letters, digits and the marks : / - _ pass, as a-b/c_d:9 shows; a space, a dot, a non-ASCII
// letter and the empty name fail.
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
  // The fake throws from broadcast. emit_app_event has to catch that itself, since an escaping
  // exception would fail the test before the log is read.
  port.broadcast_throws = true;
  emit_app_event(port, AppEvent{JobsChanged{}});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "warning Ereignis jobs:changed nicht gesendet: Fenster weg");
}

TEST(ShellEvents, TheCoreSinkDropsEventsWhileNoPortIsAttached) {
  auto forwarder = std::make_shared<EventForwarder>();
  // The sink is built before a port exists and still reaches the one attached later, so the port
  // has to be looked up per event.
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
  // At least two, for the start and the end. Updates in between are allowed, so the checks look at
  // the first and last message.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front().name, "jobs:changed");
  EXPECT_EQ(nlohmann::json::parse(sent.front().payload).at("finished"), nullptr);
  EXPECT_NE(nlohmann::json::parse(sent.back().payload).at("finished"), nullptr);
}

TEST(ShellEvents, InstallEventsGoOutOnTheirChannelInOrder) {
  FakePort port;
  const Channel channel(port, 7);
  const InstallEventSink sink = install_event_channel_sink(channel);
  sink(InstallEvent{InstallEvent::Started{"job-1", 100}});
  sink(InstallEvent{InstallEvent::Phase{InstallPhase::Download}});
  sink(InstallEvent{InstallEvent::DownloadProgress{0, 0, 0}});
  const auto sent = port.channel_messages();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& m : sent) EXPECT_EQ(m.id, 7u);
  EXPECT_EQ(sent[0].message, R"({"type":"started","jobId":"job-1","totalBytes":100})");
  EXPECT_EQ(sent[1].message, R"({"type":"phase","phase":"download"})");
  EXPECT_EQ(sent[2].message,
            R"({"type":"downloadProgress","downloadedBytes":0,"totalBytes":0,"bytesPerSecond":0})");
}

// A window that is gone: every channel message is refused.
class ClosedChannelPort final : public ShellPort {
 public:
  void broadcast(std::string_view, std::string) override {}
  void send_channel(ChannelAddress, std::string) override { throw std::runtime_error("Fenster weg"); }
  DialogResult save_file_dialog(std::string, std::string, FileFilter) override { return std::nullopt; }
  DialogResult pick_folder_dialog(std::string) override { return std::nullopt; }
  DialogResult open_file_dialog(std::string, std::vector<FileFilter>) override { return std::nullopt; }
  void focus_main_window() override {}
  void exit(int) override {}
};

TEST(ShellEvents, AClosedInstallChannelIsLoggedAndTheInstallGoesOn) {
  veltro::test::LogCapture log;
  // The refusal is logged at debug level, so the logger must let debug lines through before the
  // sink runs.
  spdlog::default_logger()->set_level(spdlog::level::debug);
  veltro::test::RecordingSink events;
  auto registry = make_job_registry(std::nullopt, events.sink());
  auto job = start_job(registry, JobKind::Install, "Blender", "install:blender", true);
  ASSERT_TRUE(job);
  ClosedChannelPort port;
  const Channel channel(port, 1);
  // Two layers: the outer sink records progress in the job, the inner one sends to the channel. A
  // throw from the inner one must not keep the job from being updated.
  const InstallEventSink sink = install_progress_sink(*job, install_event_channel_sink(channel));

  sink(InstallEvent{InstallEvent::Phase{InstallPhase::Download}});
  sink(InstallEvent{InstallEvent::DownloadProgress{50, 100, 10}});
  const JobInfo running = active_jobs(*registry).front();
  EXPECT_EQ(running.phase, "download");
  // 50 of 100 bytes gives 0.3, not 0.5: progress counts the whole install, of which the download
  // is one part. The -1 turns a missing value into a plain mismatch.
  EXPECT_DOUBLE_EQ(running.progress.value_or(-1), 0.3);
  // Two events, two lines: after the first refusal the next message is still tried.
  EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "debug Fortschritt nicht gesendet: Fenster weg")));

  // The sink was built from this job, so its last event has to come before the job is moved away.
  complete_job(std::move(*job), JobResult{JobResult::Installation{"veltro:blender:4.2.3"}});
  const auto history = recent_jobs(*registry);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.front().outcome, JobOutcome::Succeeded);
}

}  // namespace
}  // namespace veltro::shell
