/*
 * Checks the messages that report an update's progress, from their JSON text to the rate at which
 * they are sent. Serialised messages go out through a Channel, whose id must arrive with them.
 * ProgressThrottle sits in front of a send callback and drops download progress that comes too
 * soon after the last one sent, while other messages pass. Its clock is injected, so the tests
 * move time by hand and can hit the interval's edge exactly.
 */
#include <gtest/gtest.h>

#include "desktop/shell_fakes.hpp"
#include "updater/progress.hpp"

namespace veltro::shell {
namespace {

using namespace std::chrono_literals;

TEST(UpdateProgress, SerialisesEachMessageWithItsKeysInOrder) {
  // An unknown length is written as null, not left out, so the key is present in either case.
  EXPECT_EQ(serialize_update_progress(UpdateStarted{"job-1"}),
            R"({"type":"started","jobId":"job-1","contentLength":null})");
  EXPECT_EQ(serialize_update_progress(UpdateDownloadProgress{12, 4096}),
            R"({"type":"progress","downloadedBytes":12,"contentLength":4096})");
  EXPECT_EQ(serialize_update_progress(UpdateDownloadProgress{12, std::nullopt}),
            R"({"type":"progress","downloadedBytes":12,"contentLength":null})");
  EXPECT_EQ(serialize_update_progress(UpdateInstalling{}), R"({"type":"installing"})");
}

TEST(UpdateProgress, SendsOnTheCommandsChannel) {
  test::FakePort port;
  const Channel channel(port, 7);
  send_update_progress(channel, UpdateInstalling{});
  const auto messages = port.channel_messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 7u);
  EXPECT_EQ(messages[0].message, R"({"type":"installing"})");
}

// The throttle against a clock the test moves.
class Throttle : public ::testing::Test {
 protected:
  // Returns whether the message was passed on; the byte count doubles as a label for finding it in
  // sent_.
  bool offer_progress(std::uint64_t bytes) { return throttle_.offer(UpdateDownloadProgress{bytes, 100}); }

  // Starts an hour after the clock's epoch, so that stepping back ten seconds still gives a time
  // point after the epoch.
  std::chrono::steady_clock::time_point now_{std::chrono::steady_clock::time_point{} + 1h};
  std::vector<UpdateProgressEvent> sent_;
  ProgressThrottle throttle_{[this](const UpdateProgressEvent& e) { sent_.push_back(e); },
                             [this] { return now_; }};
};

TEST_F(Throttle, SendsTheFirstProgressAndThenAtMostOnePer100ms) {
  EXPECT_TRUE(offer_progress(1));  // the first always goes out
  now_ += 40ms;
  EXPECT_FALSE(offer_progress(2));
  now_ += 59ms;
  EXPECT_FALSE(offer_progress(3));  // 99 ms after the last one sent
  now_ += 1ms;
  EXPECT_TRUE(offer_progress(4));  // exactly 100 ms
  // The interval runs from message 4, the last one sent; refused offers do not move it. One
  // nanosecond short is still refused, so elapsed time must not be rounded up to milliseconds.
  now_ += 100ms - 1ns;
  EXPECT_FALSE(offer_progress(5));
  now_ += 2s;
  EXPECT_TRUE(offer_progress(6));
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(std::get<UpdateDownloadProgress>(sent_[1]).downloaded_bytes, 4u);
}

TEST_F(Throttle, AlwaysSendsOtherMessagesWithoutTouchingTheTimer) {
  EXPECT_TRUE(throttle_.offer(UpdateStarted{"j"}));
  EXPECT_TRUE(offer_progress(1));
  now_ += 1ms;
  EXPECT_TRUE(throttle_.offer(UpdateInstalling{}));  // right after a progress
  now_ += 1ms;
  EXPECT_TRUE(throttle_.offer(UpdateInstalling{}));
  EXPECT_FALSE(offer_progress(2));  // the installing messages did not reset the interval
  // 1 + 1 + 98 ms makes exactly 100 ms since progress 1, so progress 3 passes.
  now_ += 98ms;
  EXPECT_TRUE(offer_progress(3));
  EXPECT_EQ(sent_.size(), 5u);
}

TEST_F(Throttle, AClockThatGoesBackCountsAsNoTimePassed) {
  EXPECT_TRUE(offer_progress(1));
  now_ -= 10s;
  // The difference is minus ten seconds here; read as an unsigned number it would look like a huge
  // wait and let the message through.
  EXPECT_FALSE(offer_progress(2));
  EXPECT_TRUE(is_not_progress_message(UpdateStarted{}));
  EXPECT_TRUE(is_not_progress_message(UpdateInstalling{}));
  EXPECT_FALSE(is_not_progress_message(UpdateDownloadProgress{}));
}

}  // namespace
}  // namespace veltro::shell
