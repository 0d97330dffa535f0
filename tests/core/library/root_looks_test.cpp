#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "library/root_looks.hpp"

namespace veltro::library {
namespace {

using namespace std::chrono_literals;

// The looks go on, one a period, for as long as their owner holds them; once
// it lets go, the thread has ended: no look runs after, nothing of the look
// is still held, and a long period does not hold up the end.
TEST(RootLooks, LookUntilTheirOwnerLetsGoAndEndWithIt) {
  struct Count {
    std::mutex mutex;
    std::condition_variable seen;
    int looks = 0;
  };
  auto count = std::make_shared<Count>();
  auto looks = RootLooks::start(
      [count] {
        std::lock_guard lock(count->mutex);
        ++count->looks;
        count->seen.notify_all();
      },
      1ms);
  ASSERT_TRUE(looks);
  {
    std::unique_lock lock(count->mutex);
    ASSERT_TRUE(count->seen.wait_for(lock, 15s, [&] { return count->looks >= 3; }));
  }
  looks.reset();
  EXPECT_EQ(count.use_count(), 1);  // the thread and its look are gone
  const int after_end = count->looks;
  EXPECT_GE(after_end, 3);

  auto slow = RootLooks::start([count] { ++count->looks; }, 24h);
  ASSERT_TRUE(slow);
  slow.reset();
  EXPECT_EQ(count.use_count(), 1);
  EXPECT_EQ(count->looks, after_end);
}

}  // namespace
}  // namespace veltro::library
