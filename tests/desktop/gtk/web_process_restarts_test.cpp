/*
 * Feeds chosen end times to a counter that decides between reloading and giving up, so nothing
 * waits for real time. Three ends within a minute are reloaded and a fourth gives up, unless the
 * oldest has left the span. Earlier ends affect later answers, so each case starts with a fresh
 * counter.
 */
#include "gtk/web_process_restarts.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace veltro::shell {
namespace {

using namespace std::chrono_literals;
using Clock = WebProcessRestarts::Clock;
constexpr auto R = AfterTermination::Reload;
constexpr auto G = AfterTermination::GiveUp;

TEST(WebProcessRestarts, ReloadsUntilTheProcessEndsTooOftenInAShortTime) {
  struct Case {
    const char* what;
    std::vector<std::chrono::seconds> ends;  // after the start
    std::vector<AfterTermination> expected;
  };
  // With ends at 0, 30, 50 and 60 the first is exactly a minute old and no longer counts, leaving
  // three. At 59 it still counts, which makes four.
  const Case cases[] = {
      {"one end", {0s}, {R}},
      {"three in a minute", {0s, 5s, 10s}, {R, R, R}},
      {"a fourth in the minute gives up", {0s, 5s, 10s, 15s}, {R, R, R, G}},
      {"and so does every end after it in the span", {0s, 1s, 2s, 3s, 4s}, {R, R, R, G, G}},
      {"ends far apart are each reloaded", {0s, 61s, 122s, 183s, 244s}, {R, R, R, R, R}},
      {"the first leaves the span after a minute", {0s, 30s, 50s, 60s}, {R, R, R, R}},
      {"just inside the span", {0s, 30s, 50s, 59s}, {R, R, R, G}},
  };
  for (const auto& c : cases) {
    WebProcessRestarts restarts;
    const auto start = Clock::time_point{} + 1000s;
    std::vector<AfterTermination> got;
    for (auto at : c.ends) got.push_back(restarts.terminated(start + at));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(WebProcessRestarts, AReloadTheUserAsksForStartsTheCountAnew) {
  WebProcessRestarts restarts;
  const auto start = Clock::time_point{} + 1000s;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(restarts.terminated(start + std::chrono::seconds(i)), R);
  ASSERT_EQ(restarts.terminated(start + 4s), G);
  // Without the reset, the end at 5s would be the fifth within the minute.
  restarts.reset();
  EXPECT_EQ(restarts.terminated(start + 5s), R);
}

}  // namespace
}  // namespace veltro::shell
