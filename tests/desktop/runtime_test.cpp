#include "runtime.hpp"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace veltro::shell {
namespace {

// A one-shot signal with a bound that only keeps a broken test from hanging.
class Signal {
 public:
  void set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

TEST(Runtime, SpawnRunsElsewhereAndBlockingTasksGiveTheirValue) {
  Runtime runtime;
  std::promise<std::thread::id> where;
  ASSERT_TRUE(runtime.spawn([&] { where.set_value(std::this_thread::get_id()); }));
  EXPECT_NE(where.get_future().get(), std::this_thread::get_id());

  EXPECT_EQ(runtime.spawn_blocking([] { return 41 + 1; }).join(), 42);
  EXPECT_TRUE(runtime.spawn_blocking([] {}).join());
  const auto thrown = runtime.spawn_blocking([]() -> int { throw std::runtime_error("kaputt"); }).join();
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), "kaputt");

  // A task that throws does not take its thread down.
  ASSERT_TRUE(runtime.spawn([] { throw std::runtime_error("egal"); }));
  EXPECT_EQ(runtime.spawn_blocking([] { return 1; }).join(), 1);
}

TEST(Runtime, PoolsGrowBeyondTheirCoreWhenAllThreadsAreBusy) {
  Runtime runtime(RuntimeOptions{.core_workers = 1, .max_workers = 4, .max_blocking = 4});
  // Tasks wait for each other: only separate threads can finish them.
  std::promise<void> a_started, b_started;
  auto a_seen = a_started.get_future().share();
  auto b_seen = b_started.get_future().share();
  std::promise<bool> both;
  runtime.spawn([&, b_seen] {
    a_started.set_value();
    b_seen.wait();
  });
  runtime.spawn([&, a_seen] {
    b_started.set_value();
    a_seen.wait();
    both.set_value(true);
  });
  EXPECT_TRUE(both.get_future().get());

  // A task waiting on blocking work does not starve it.
  std::promise<int> result;
  runtime.spawn([&] { result.set_value(*runtime.spawn_blocking([] { return 7; }).join()); });
  EXPECT_EQ(result.get_future().get(), 7);
}

TEST(Runtime, DelayedTasksRunUnlessCancelled) {
  Runtime runtime;
  Signal ran;
  EXPECT_NE(runtime.spawn_after(std::chrono::milliseconds(0), [&] { ran.set(); }), 0u);
  EXPECT_TRUE(ran.wait());

  std::atomic<bool> late{false};
  const TimerId id = runtime.spawn_after(std::chrono::hours(1), [&] { late = true; });
  EXPECT_TRUE(runtime.cancel(id));
  EXPECT_FALSE(runtime.cancel(id));
  // Shutdown drops delayed tasks that are still waiting.
  runtime.spawn_after(std::chrono::hours(1), [&] { late = true; });
  runtime.shutdown();
  EXPECT_FALSE(late);
}

TEST(Runtime, ShutdownRefusesNewWorkAndDropsQueuedWork) {
  Runtime runtime(RuntimeOptions{.core_workers = 1, .max_workers = 1, .max_blocking = 1});
  Signal release, started;
  auto running = runtime.spawn_blocking([&] {
    started.set();
    release.wait();
    return 1;
  });
  ASSERT_TRUE(started.wait());
  // Only one blocking thread: this one waits in the queue.
  auto queued = runtime.spawn_blocking([] { return 2; });

  std::thread stopper([&] { runtime.shutdown(); });
  // Shutdown drops the queued task first, then waits for the running one.
  const auto dropped = queued.join();
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), kTaskDroppedText);
  release.set();
  stopper.join();
  EXPECT_EQ(running.join(), 1);

  EXPECT_TRUE(runtime.is_shut_down());
  EXPECT_FALSE(runtime.spawn([] {}));
  EXPECT_EQ(runtime.spawn_after(std::chrono::milliseconds(1), [] {}), 0u);
  EXPECT_EQ(runtime.spawn_blocking([] { return 3; }).join().error(), kTaskDroppedText);

  const auto joined = run_blocking(runtime, [] { return 4; });
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().kind(), "internal");
  EXPECT_EQ(std::get<AppError::Internal>(joined.error().v).message,
            "Arbeitsthread abgebrochen: " + std::string(kTaskDroppedText));
  runtime.shutdown();  // again: nothing happens
}

}  // namespace
}  // namespace veltro::shell
