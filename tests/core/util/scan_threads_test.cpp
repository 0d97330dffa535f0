#include "util/scan_threads.hpp"

#include <atomic>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// What one band throws comes back on the caller's thread once every band
// has ended; the bands beside it still run to their end.
TEST(ScanThreads, AThrowingBandEndsTheCallerAfterAllBandsRan) {
  std::atomic<int> finished{0};
  ScanThreads threads;
  threads.reserve(4);
  for (int i = 0; i < 4; ++i) {
    threads.start([i, &finished] {
      if (i == 2) throw std::bad_alloc();
      ++finished;
    });
  }
  EXPECT_THROW(threads.join(), std::bad_alloc);
  EXPECT_EQ(finished.load(), 3);
  // The group is empty again and reusable.
  threads.start([&finished] { ++finished; });
  EXPECT_NO_THROW(threads.join());
  EXPECT_EQ(finished.load(), 4);
}

// A group left by an exception of the caller's own still joins its threads.
TEST(ScanThreads, LeavingTheScopeJoinsWhatStillRuns) {
  std::atomic<int> finished{0};
  try {
    ScanThreads threads;
    threads.start([&finished] { ++finished; });
    threads.start([] { throw std::runtime_error("band"); });
    throw std::logic_error("caller");
  } catch (const std::logic_error&) {
  }
  EXPECT_EQ(finished.load(), 1);
}

}  // namespace
}  // namespace veltro
