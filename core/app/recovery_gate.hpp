#pragma once

// Holds back the commands that change installations or setups until the
// start-up crash recovery has run: the recovery removes whatever it finds in
// the staging area and rolls swaps back, so an install or removal started
// meanwhile could lose its files.
//
// Contract: the gate is open when App is made (tests and tools that run no
// start-up task never wait). The start-up task closes it before it is queued
// and opens it once the recovery stage has ended, whatever its outcome;
// opening is final. install_start, installation_remove, setup_apply and
// setup_undo call wait() before they touch anything.

#include <condition_variable>
#include <mutex>

namespace veltro {

class RecoveryGate {
 public:
  RecoveryGate() = default;
  RecoveryGate(const RecoveryGate&) = delete;
  RecoveryGate& operator=(const RecoveryGate&) = delete;

  // Closes the gate unless it has been opened for good already.
  void close() {
    std::lock_guard lock(mutex_);
    if (!opened_) closed_ = true;
  }

  // Opens the gate for good and wakes every waiter.
  void open() {
    {
      std::lock_guard lock(mutex_);
      closed_ = false;
      opened_ = true;
    }
    changed_.notify_all();
  }

  // Returns once the gate is open.
  void wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !closed_; });
  }

  bool is_open() const {
    std::lock_guard lock(mutex_);
    return !closed_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool closed_ = false;
  bool opened_ = false;
};

}  // namespace veltro
