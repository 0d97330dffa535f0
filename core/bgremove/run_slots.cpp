/*
 * Limits how many holders run at once: acquire takes a slot from a count guarded by one mutex, and
 * the Lease's destructor gives it back and wakes one waiter.
 */
#include "bgremove/run_slots.hpp"

#include <chrono>

namespace veltro {

CutoutSlots::Lease::~Lease() {
  if (slots_ != nullptr) slots_->release();
}

std::optional<CutoutSlots::Lease> CutoutSlots::acquire(const CancellationToken& cancel) {
  std::unique_lock lock(mutex_);
  // The token has its own wake-up, so a waiter looks at it in short steps.
  ++waiting_;
  while (free_ == 0 && !cancel.is_cancelled()) freed_.wait_for(lock, std::chrono::milliseconds(50));
  --waiting_;
  // Cancellation wins even when a slot is free, and returning before the decrement leaves the
  // count intact.
  if (cancel.is_cancelled()) return std::nullopt;
  --free_;
  return Lease(this);
}

std::size_t CutoutSlots::waiting_count() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

std::size_t CutoutSlots::free_count() const {
  std::lock_guard lock(mutex_);
  return free_;
}

void CutoutSlots::release() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

CutoutSlots& shared_cutout_slots() {
  static CutoutSlots slots(2);
  return slots;
}

}  // namespace veltro
