#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "library/root_looks.hpp"

namespace veltro::library {
namespace {

using namespace std::chrono_literals;

// The looks go on, one a period, until the look says the library is gone.
TEST(RootLooks, LookUntilTheLookSaysNoMore) {
  auto looks = std::make_shared<std::atomic<int>>(0);
  std::promise<void> ended;
  auto done = ended.get_future();
  ASSERT_TRUE(start_root_looks(
      [looks, ended = std::make_shared<std::promise<void>>(std::move(ended))] {
        if (++*looks < 3) return true;
        ended->set_value();
        return false;
      },
      10ms));
  ASSERT_EQ(done.wait_for(15s), std::future_status::ready);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(looks->load(), 3);
}

}  // namespace
}  // namespace veltro::library
