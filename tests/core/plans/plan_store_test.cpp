/*
 * Drives a store of single-use entries with a clock moved by hand, so capacity, removal on take
 * and expiry are checked without waiting. The clock has to outlive the store and stay where it is,
 * because the callable handed over holds a pointer to it.
 */
#include "plans/plan_store.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  PlanStore<int>::Clock fn() {
    return [this] { return now; };
  }
};

TEST(PlanStore, TakesOnceAndPushesOutTheOldestWhenFull) {
  FakeClock clock;
  PlanStore<int> store(kPlanStoreCapacity, kPlanLifetime, clock.fn());
  for (int i = 0; i < 21; ++i) store.insert("p" + std::to_string(i), i);
  EXPECT_EQ(store.size(), 20u);
  EXPECT_FALSE(store.take("p0"));  // the 21st pushed out the first
  EXPECT_EQ(store.take("p1"), 1);
  EXPECT_FALSE(store.take("p1"));  // used once
  EXPECT_EQ(store.take("p20"), 20);
  EXPECT_FALSE(store.take("P2"));  // ids compare byte for byte
}

TEST(PlanStore, ExpiresAtTheLifetimeOnTheMonotonicClock) {
  FakeClock clock;
  PlanStore<int> store(kPlanStoreCapacity, kPlanLifetime, clock.fn());
  store.insert("a", 1);
  clock.now += std::chrono::seconds(599);
  store.insert("b", 2);
  EXPECT_EQ(store.take("a"), 1);
  store.insert("a", 1);
  // Both entries went in at 599 s, so each is now exactly 600 s old: an age equal to the lifetime
  // already counts as expired.
  clock.now += std::chrono::seconds(600);
  EXPECT_FALSE(store.take("a"));
  EXPECT_FALSE(store.take("b"));
  EXPECT_EQ(store.size(), 0u);
}

TEST(PlanStore, ClockGoingBackwardsKeepsPlans) {
  FakeClock clock;
  clock.now += std::chrono::hours(1);
  PlanStore<int> store(kPlanStoreCapacity, kPlanLifetime, clock.fn());
  store.insert("a", 1);
  clock.now -= std::chrono::minutes(30);
  EXPECT_EQ(store.take("a"), 1);
}

}  // namespace
}  // namespace veltro
