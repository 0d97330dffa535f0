/*
 * Runs a callback at intervals on its own thread until the owner goes. Both sides share a Stop,
 * whose mutex guards the flag.
 */
#include "library/root_looks.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>

namespace veltro::library {

// Shared with the thread, so a thread let go still finds it.
struct RootLooks::Stop {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopped = false;
};

std::unique_ptr<RootLooks> RootLooks::start(std::function<void()> look, std::chrono::milliseconds every) {
  std::unique_ptr<RootLooks> looks(new RootLooks());
  looks->stop_ = std::make_shared<Stop>();
  try {
    looks->thread_ = std::thread([stop = looks->stop_, look = std::move(look), every] {
      std::unique_lock lock(stop->mutex);
      // False means the interval passed without a stop, so a look is due.
      while (!stop->wake.wait_for(lock, every, [&] { return stop->stopped; })) {
        // Released during the look, so the destructor can set the flag meanwhile.
        lock.unlock();
        look();
        lock.lock();
      }
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return looks;
}

RootLooks::~RootLooks() {
  {
    std::lock_guard lock(stop_->mutex);
    stop_->stopped = true;
  }
  stop_->wake.notify_all();
  if (!thread_.joinable()) return;
  // A thread cannot join itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

}  // namespace veltro::library
