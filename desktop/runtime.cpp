/*
 * Runs work on two thread pools that grow on demand, with a timer thread that passes delayed tasks
 * to the first pool when they fall due. Pool and Timer each keep their state under one mutex and
 * let go of it before work runs or is handed over. Runtime mostly forwards to them; its own part
 * is sizing the pools and stopping the three in a fixed order.
 */
#include "runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <spdlog/spdlog.h>

namespace veltro::shell {
namespace detail {

// A queue served by threads that are started when work arrives and no thread
// is idle, up to `max_threads`. Threads beyond `core_threads` end after
// `keep_alive` without work; they are joined by the next submit or shutdown.
class Pool {
 public:
  // No thread starts here. The limit is raised to at least 1, since with 0 submitted work would
  // queue and never run.
  Pool(std::string_view name, std::size_t core_threads, std::size_t max_threads, std::chrono::milliseconds keep_alive)
      : name_(name), core_(core_threads), max_(std::max<std::size_t>(1, max_threads)), keep_alive_(keep_alive) {}

  ~Pool() { shutdown(); }

  bool submit(std::function<void()> work) {
    std::vector<std::thread> finished;
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return false;
      queue_.push_back(std::move(work));
      // Compares idle threads with the items queued ahead of this one, because a notified thread
      // counts as idle until it wakes. With one idle thread and two quick submits, the first sees
      // 1 > 0 and notifies; the second sees 1 > 1 fail and starts a thread. At the limit the item
      // waits for a busy thread to finish.
      if (idle_ > queue_.size() - 1) {
        // An idle thread takes it.
        ready_.notify_one();
      } else if (live_ < max_) {
        start_thread_locked();
      }
      finished = take_finished_locked();
    }
    // These threads have already left their loop, so each join is short, and other submitters are
    // not held up by it.
    for (auto& t : finished) t.join();
    return true;
  }

  void shutdown() {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
      std::unique_lock lock(mutex_);
      if (stopping_ && threads_.empty() && exited_.empty()) return;
      stopping_ = true;
      dropped.swap(queue_);
      ready_.notify_all();
    }
    // Destroying unstarted work outside the lock: its captured promises break
    // and its waiters wake up.
    dropped.clear();
    {
      std::unique_lock lock(mutex_);
      // No thread can be added by now, as submit() refuses once stopping_ is set. The map also
      // still holds ended threads that were not joined, so the list of exited ids can simply be
      // cleared.
      for (auto& [id, t] : threads_) threads.push_back(std::move(t));
      threads_.clear();
      exited_.clear();
    }
    for (auto& t : threads) {
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();  // shutdown from inside the pool: cannot join oneself
      } else {
        t.join();
      }
    }
  }

  bool stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

 private:
  // The caller holds mutex_. The new thread blocks on it at the top of run(), so it cannot exit
  // before its handle is in threads_.
  void start_thread_locked() {
    std::thread t([this] { run(); });
    ++live_;
    const auto id = t.get_id();
    threads_.emplace(id, std::move(t));
  }

  std::vector<std::thread> take_finished_locked() {
    std::vector<std::thread> out;
    for (const auto id : exited_) {
      auto it = threads_.find(id);
      if (it == threads_.end()) continue;
      out.push_back(std::move(it->second));
      threads_.erase(it);
    }
    exited_.clear();
    return out;
  }

  // Holds the lock except while waiting, running work or destroying its captures.
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (queue_.empty()) {
        if (stopping_) break;
        ++idle_;
        bool timed_out = false;
        // With a core of 2 and 3 live threads, idle ones wait with a time limit. The first to time
        // out leaves 2, so the next finds 2 > 2 false at the check below, stays, and then waits
        // without limit.
        if (live_ > core_) {
          timed_out = !ready_.wait_for(lock, keep_alive_, [this] { return stopping_ || !queue_.empty(); });
        } else {
          ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        }
        --idle_;
        if (timed_out && live_ > core_) break;
        continue;
      }
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      // An exception leaving a thread function would end the process, so it is logged and the
      // thread goes on.
      try {
        work();
      } catch (const std::exception& e) {
        spdlog::error("Aufgabe im Pool {} fehlgeschlagen: {}", name_, e.what());
      } catch (...) {
        spdlog::error("Aufgabe im Pool {} fehlgeschlagen: {}", name_, "unbekannter Fehler");
      }
      // Captures die before the lock is taken again.
      work = nullptr;
      lock.lock();
    }
    --live_;
    // During a shutdown the handle is collected from threads_ instead, so the id is not needed.
    if (!stopping_) exited_.push_back(std::this_thread::get_id());
  }

  const std::string name_;
  const std::size_t core_;
  const std::size_t max_;
  const std::chrono::milliseconds keep_alive_;

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  // Keeps the handles of ended threads until they are joined, so it can hold more entries than
  // live_.
  std::unordered_map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> exited_;
  std::size_t idle_ = 0;
  std::size_t live_ = 0;  // threads started and not yet ended
  bool stopping_ = false;
};

// One thread that hands delayed tasks to the task pool when they are due.
class Timer {
 public:
  explicit Timer(Pool& pool) : pool_(pool), thread_([this] { run(); }) {}
  ~Timer() { shutdown(); }

  TimerId add(std::chrono::milliseconds delay, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return 0;
    // Incremented before use, so the first id is 1 and 0 stays free to mean refused.
    const TimerId id = ++next_id_;
    const auto due = std::chrono::steady_clock::now() + delay;
    // due_ orders by time and tasks_ finds by id; a waiting task is in both. Several tasks may
    // share a due time, hence the multimap.
    due_.emplace(due, id);
    tasks_.emplace(id, Entry{due, std::move(task)});
    // The new task may be due before the one the thread is waiting for.
    changed_.notify_one();
    return id;
  }

  bool cancel(TimerId id) {
    // Declared outside the locked block so that the task's captures are destroyed after the mutex
    // is released.
    std::function<void()> dropped;
    {
      std::lock_guard lock(mutex_);
      auto it = tasks_.find(id);
      // Also the result once run() has taken the task, even if the pool has not started it yet.
      if (it == tasks_.end()) return false;
      auto range = due_.equal_range(it->second.due);
      for (auto d = range.first; d != range.second; ++d) {
        if (d->second == id) {
          due_.erase(d);
          break;
        }
      }
      dropped = std::move(it->second.task);
      tasks_.erase(it);
    }
    return true;
  }

  void shutdown() {
    std::map<TimerId, Entry> dropped;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      due_.clear();
      dropped.swap(tasks_);
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Entry {
    std::chrono::steady_clock::time_point due;
    std::function<void()> task;
  };

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (due_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto first = due_.begin();
      // A copy: the entry may go away while the wait has the lock released.
      const auto due = first->first;
      if (std::chrono::steady_clock::now() < due) {
        // Loops after waking instead of going on, because the front may have changed. If a 100 ms
        // task arrives during a 500 ms wait, the next pass picks the shorter one.
        changed_.wait_until(lock, due);
        continue;
      }
      const TimerId id = first->second;
      due_.erase(first);
      auto it = tasks_.find(id);
      if (it == tasks_.end()) continue;
      auto task = std::move(it->second.task);
      // Removed before the lock is released, so cancel() cannot report success for a task already
      // on its way to the pool.
      tasks_.erase(it);
      lock.unlock();
      pool_.submit(std::move(task));
      lock.lock();
    }
  }

  Pool& pool_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<std::chrono::steady_clock::time_point, TimerId> due_;
  std::map<TimerId, Entry> tasks_;
  TimerId next_id_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

}  // namespace detail

namespace {

std::size_t core_worker_count(const RuntimeOptions& options) {
  if (options.core_workers != 0) return options.core_workers;
  // hardware_concurrency() may return 0 when the count is unknown; the result is then 2.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

// The task limit is raised to the core count if it is lower: 300 core workers with a limit of 256
// give 300. A core of 0 lets every blocking thread end when idle. The timer refers to the task
// pool, so it is created after it and destroyed before it.
Runtime::Runtime(RuntimeOptions options)
    : tasks_(std::make_unique<detail::Pool>("tasks", core_worker_count(options),
                                            std::max(options.max_workers, core_worker_count(options)),
                                            options.keep_alive)),
      blocking_(std::make_unique<detail::Pool>("blocking", 0, options.max_blocking, options.keep_alive)),
      timer_(std::make_unique<detail::Timer>(*tasks_)) {}

Runtime::~Runtime() { shutdown(); }

bool Runtime::spawn(std::function<void()> task) { return tasks_->submit(std::move(task)); }

bool Runtime::submit_blocking(std::function<void()> work) { return blocking_->submit(std::move(work)); }

TimerId Runtime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (tasks_->stopping()) return 0;
  return timer_->add(delay, std::move(task));
}

bool Runtime::cancel(TimerId id) { return timer_->cancel(id); }

void Runtime::shutdown() {
  // Timer and Pool return early when already stopped, so this lock is what makes a second caller
  // wait for the first.
  std::lock_guard lock(shutdown_mutex_);
  // Timers first, so no delayed task reaches a stopping pool; then the tasks,
  // which may still wait on blocking work; the blocking pool last.
  timer_->shutdown();
  tasks_->shutdown();
  blocking_->shutdown();
}

// Turns true as soon as the task pool begins to stop, which can be while running work is still
// finishing.
bool Runtime::is_shut_down() const { return tasks_->stopping(); }

}  // namespace veltro::shell
