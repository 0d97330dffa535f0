#pragma once

// A counting gate on cut-outs that run at once: each holds a decoded image
// and its mask (several hundred MB at the largest), so only a few may.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "jobs/cancel.hpp"

namespace veltro {

class CutoutSlots {
 public:
  explicit CutoutSlots(std::size_t count) : free_(count) {}
  CutoutSlots(const CutoutSlots&) = delete;
  CutoutSlots& operator=(const CutoutSlots&) = delete;

  // Gives its slot back when it ends.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();

   private:
    explicit Lease(CutoutSlots* slots) : slots_(slots) {}
    CutoutSlots* slots_;
    friend class CutoutSlots;
  };

  // Waits for a free slot; none once the token is triggered while waiting.
  std::optional<Lease> acquire(const CancellationToken& cancel);
  std::size_t free_count() const;
  // Callers inside acquire, waiting for a slot.
  std::size_t waiting_count() const;

 private:
  void release();

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t free_;
  std::size_t waiting_ = 0;
};

// The process's gate: two cut-outs at a time.
CutoutSlots& shared_cutout_slots();

}  // namespace veltro
