#pragma once

// The threads a scan starts beside its own work (the library's scan, the
// print check's pixel bands). Every started thread is joined before the group
// goes, also when starting the next one failed or the scan's own work threw,
// and what a thread threw is thrown again on the scan's thread, so it ends
// the scan as an error instead of the process.

#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace veltro {

class ScanThreads {
 public:
  ScanThreads() = default;
  ScanThreads(const ScanThreads&) = delete;
  ScanThreads& operator=(const ScanThreads&) = delete;
  // Joins what still runs; what the threads threw is dropped, as the scan
  // already ends with an error of its own.
  ~ScanThreads() { join_all(); }

  void reserve(std::size_t count) { threads_.reserve(count); }

  // Throws when the thread cannot be started; those started before stay.
  template <typename F>
  void start(F&& work) {
    threads_.emplace_back([this, work = std::forward<F>(work)]() mutable {
      try {
        work();
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
    });
  }

  // Joins every thread, then throws the first exception one of them threw.
  void join() {
    join_all();
    std::exception_ptr error;
    {
      std::lock_guard lock(mutex_);
      error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
  }

 private:
  void join_all() {
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    threads_.clear();
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::exception_ptr error_;
};

}  // namespace veltro
