/*
 * Checks the sink that install_progress_sink wraps around an event receiver: it updates the
 * install job in the registry and hands each event on unchanged. The fixture starts one job in a
 * registry with fake clocks. events_ records the registry's broadcasts and passed_ the events that
 * came through, so after a call to sink_ a test can compare the stored job, the broadcasts and the
 * passed events.
 */
#include "install/job_progress.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"

namespace veltro {
namespace {

using namespace std::chrono_literals;

class InstallJobProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = make_job_registry(std::nullopt, events_.sink(), {}, clocks_.clocks());
    auto started = start_job(registry_, JobKind::Install, "Blender", "install:blender", true);
    ASSERT_TRUE(started);
    job_.emplace(std::move(*started));
    sink_ = install_progress_sink(*job_, [this](InstallEvent e) { passed_.push_back(std::move(e)); });
  }

  // Needs a job that is still active: front() on an empty list is undefined.
  JobInfo job_info() const { return active_jobs(*registry_).front(); }
  // Broadcasts after the start's own.
  std::size_t progress_broadcasts() const { return events_.count() - 1; }

  test::RecordingSink events_;
  test::FakeClocks clocks_;
  std::shared_ptr<JobRegistry> registry_;
  std::optional<JobHandle> job_;
  // Made from *job_ and declared after it, so it is destroyed before the handle.
  InstallEventSink sink_;
  std::vector<InstallEvent> passed_;
};

TEST_F(InstallJobProgress, EachEventSetsTheJobAsItsKindSaysAndPassesOnUnchanged) {
  struct Case {
    InstallEvent event;
    bool updates;
    std::optional<double> progress;  // after the event, when it updates
    std::string phase;
  };
  // Download fills the first 0.6 of the bar and extraction the remaining 0.4: 50 of 100 bytes
  // gives 0.3, and 3 of 4 entries gives 0.6 + 0.4 * 0.75 = 0.9. 300 of 100 bytes would be 1.8 and
  // ends at 1.0. A total that is zero or unknown gives no fraction, so the job stays as it was. A
  // phase event clears the fraction and sets the phase name.
  const std::vector<Case> cases = {
      {{InstallEvent::Phase{InstallPhase::VerifyChecksum}}, true, std::nullopt, "verifyChecksum"},
      {{InstallEvent::DownloadProgress{50, 100, 10}}, true, 0.3, "download"},
      {{InstallEvent::DownloadProgress{100, 100, 10}}, true, 0.6, "download"},
      {{InstallEvent::DownloadProgress{50, 0, 10}}, false, {}, {}},
      // A server that sends more than announced: the registry clamps.
      {{InstallEvent::DownloadProgress{300, 100, 10}}, true, 1.0, "download"},
      {{InstallEvent::ExtractProgress{3, 4, 99}}, true, 0.9, "extract"},
      {{InstallEvent::ExtractProgress{0, 4, 0}}, true, 0.6, "extract"},
      {{InstallEvent::ExtractProgress{3, std::nullopt, 99}}, false, {}, {}},
      {{InstallEvent::ExtractProgress{3, 0, 99}}, false, {}, {}},
      {{InstallEvent::Phase{InstallPhase::Register}}, true, std::nullopt, "register"},
      {{InstallEvent::Started{"j", 100}}, false, {}, {}},
      {{InstallEvent::Resumed{10}}, false, {}, {}},
      {{InstallEvent::Retrying{2, 4, 1000, "weg"}}, false, {}, {}},
      {{InstallEvent::Verified{"abc", true}}, false, {}, {}},
      {{InstallEvent::Finished{InstallationView{}}}, false, {}, {}},
  };
  for (const auto& c : cases) {
    // A job state the event must overwrite or leave alone.
    update_job_progress(*job_, 0.42, "vorher");
    passed_.clear();
    sink_(c.event);
    // Read from the registry, not from a broadcast: the clock stands still in this loop, so
    // broadcasts may be held back while the stored state is current.
    const JobInfo info = job_info();
    const std::string shown = install_event_json(c.event);
    if (c.updates) {
      // Stops the test on a mismatch, so the value read below is known to exist.
      ASSERT_EQ(info.progress.has_value(), c.progress.has_value()) << shown;
      if (c.progress) {
        EXPECT_DOUBLE_EQ(*info.progress, *c.progress) << shown;
      }
      EXPECT_EQ(info.phase, c.phase) << shown;
    } else {
      EXPECT_EQ(info.progress, 0.42) << shown;
      EXPECT_EQ(info.phase, "vorher") << shown;
    }
    ASSERT_EQ(passed_.size(), 1u) << shown;
    EXPECT_EQ(passed_.front(), c.event) << shown;
  }
}

TEST_F(InstallJobProgress, EveryEventPassesButTheJobBroadcastsAtMostEvery500Ms) {
  // A download reporting every 100 ms for 1.2 s, then the next phases at once.
  for (int i = 0; i <= 12; ++i) {
    sink_(InstallEvent{InstallEvent::DownloadProgress{static_cast<std::uint64_t>(i), 12, 1}});
    // The clock moves after each event, so the 13 events fall at 0 to 1200 ms and the clock then
    // stands at 1300.
    clocks_.monotonic += 100ms;
  }
  EXPECT_EQ(passed_.size(), 13u);
  // At 0, 500 and 1000 ms.
  EXPECT_EQ(progress_broadcasts(), 3u);

  // At 1300 ms, only 300 ms after the last broadcast, so neither phase is sent out.
  sink_(InstallEvent{InstallEvent::Phase{InstallPhase::VerifyChecksum}});
  sink_(InstallEvent{InstallEvent::Phase{InstallPhase::Extract}});
  EXPECT_EQ(passed_.size(), 15u);
  EXPECT_EQ(progress_broadcasts(), 3u);
  // Held back from the page, but stored: the next broadcast or answer shows it.
  EXPECT_EQ(job_info().phase, "extract");
  EXPECT_EQ(job_info().progress, std::nullopt);

  // Now 1800 ms, 800 ms after the last broadcast, so the next event goes out at once, with 0.6 +
  // 0.4 * 1/2 = 0.8.
  clocks_.monotonic += 500ms;
  sink_(InstallEvent{InstallEvent::ExtractProgress{1, 2, 10}});
  EXPECT_EQ(progress_broadcasts(), 4u);
  const JobsChanged last = events_.last();
  ASSERT_EQ(last.active.size(), 1u);
  EXPECT_DOUBLE_EQ(*last.active.front().progress, 0.8);
  EXPECT_EQ(last.active.front().phase, "extract");
}

TEST_F(InstallJobProgress, AFinishedJobIsLeftAloneWhileEventsStillPass) {
  finish_job(*registry_, job_->id(), JobOutcome::Succeeded, std::nullopt, JobResult{});
  // Counted after finish_job, so a broadcast caused by finishing does not blur the comparison.
  const std::size_t before = events_.count();
  sink_(InstallEvent{InstallEvent::Phase{InstallPhase::Register}});
  EXPECT_EQ(events_.count(), before);
  EXPECT_EQ(passed_.size(), 1u);
}

}  // namespace
}  // namespace veltro
