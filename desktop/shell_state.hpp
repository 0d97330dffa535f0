#pragma once

// The shell's managed record: the one App of the process, the slot for the
// update that a check found and the last failed check. The start-up hook
// makes it once and hands it to the dispatcher; every command body reaches
// App through it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "updater/check_outcomes.hpp"
#include "updater/pending.hpp"

namespace veltro::shell {

// A value behind its own mutex; nothing else is locked while it is held.
template <class T>
class LockedSlot {
 public:
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // Hands the value out and leaves the slot empty.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    value_.reset();
  }
  // Runs `f` on the slot's value under the mutex (for read-modify-write).
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

using PendingUpdateSlot = LockedSlot<PendingUpdate>;

struct ShellState {
  explicit ShellState(std::shared_ptr<App> app_) : app(std::move(app_)) {}
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;

  const std::shared_ptr<App> app;
  PendingUpdateSlot pending_update;
  // The outcome of the newest check, kept when it failed.
  UpdateCheckOutcomes update_checks;
  // The key update packages must be signed with (base64); none: the built-in
  // one. Set once before the state is handed out.
  std::optional<std::string> update_public_key;
};

}  // namespace veltro::shell
