#pragma once

// Pending install and setup plans, kept in memory until they are used once,
// pushed out by newer plans or too old. Ages are counted on the monotonic
// clock, so changes of the wall clock never expire or revive a plan.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/time.hpp"  // kPlanLifetime: plans live 600 s

namespace veltro {

inline constexpr std::size_t kPlanStoreCapacity = 20;

template <class Record>
class PlanStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit PlanStore(std::size_t capacity = kPlanStoreCapacity, std::chrono::seconds lifetime = kPlanLifetime,
                     Clock clock = [] { return std::chrono::steady_clock::now(); })
      : capacity_(capacity), lifetime_(lifetime), clock_(std::move(clock)) {}

  // Drops expired plans, then the oldest while full, then appends. Never fails.
  void insert(std::string plan_id, Record record) {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    drop_expired(now);
    while (!entries_.empty() && entries_.size() >= capacity_) entries_.erase(entries_.begin());
    entries_.push_back(Entry{std::move(plan_id), std::move(record), now});
  }

  // Removes and returns the plan with this id (compared byte for byte); a plan
  // can be taken once. Expired plans are dropped first.
  std::optional<Record> take(std::string_view plan_id) {
    std::lock_guard lock(mutex_);
    drop_expired(clock_());
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->plan_id == plan_id) {
        Record record = std::move(it->record);
        entries_.erase(it);
        return record;
      }
    }
    return std::nullopt;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    std::string plan_id;
    Record record;
    std::chrono::steady_clock::time_point inserted_at;
  };

  void drop_expired(std::chrono::steady_clock::time_point now) {
    std::erase_if(entries_, [&](const Entry& e) {
      // A clock that went backwards gives age 0, never a negative age.
      const auto age = now > e.inserted_at ? now - e.inserted_at : std::chrono::steady_clock::duration::zero();
      return age >= lifetime_;
    });
  }

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::size_t capacity_;
  std::chrono::seconds lifetime_;
  Clock clock_;
};

}  // namespace veltro
