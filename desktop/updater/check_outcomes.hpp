#pragma once

// The outcome of the newest update check. Checks run side by side (the one at
// start, the shell's own, the user's "Jetzt prüfen") and end in any order; an
// older check that ends late must not overwrite what a newer one found, so
// each check draws a ticket when it starts and its outcome stands only when no
// check that started later has recorded one.

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "update/check_failure.hpp"

namespace veltro::shell {

class UpdateCheckOutcomes {
 public:
  using Ticket = std::uint64_t;

  // Drawn as a check starts; later checks hold larger tickets.
  Ticket begin() {
    std::lock_guard lock(mutex_);
    return ++issued_;
  }

  // Records the outcome of the check holding `ticket` (a failure, or none
  // when it worked) and runs `also` under the same lock, unless a check that
  // started later has recorded its outcome already. Answers whether it stood.
  template <class F>
  bool record(Ticket ticket, std::optional<UpdateCheckFailure> failure, F&& also) {
    std::lock_guard lock(mutex_);
    if (ticket <= recorded_) return false;
    recorded_ = ticket;
    failure_ = std::move(failure);
    std::forward<F>(also)();
    return true;
  }
  bool record(Ticket ticket, std::optional<UpdateCheckFailure> failure) {
    return record(ticket, std::move(failure), [] {});
  }

  // The newest recorded outcome when it was a failure.
  std::optional<UpdateCheckFailure> last_failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  mutable std::mutex mutex_;
  Ticket issued_ = 0;
  Ticket recorded_ = 0;
  std::optional<UpdateCheckFailure> failure_;
};

}  // namespace veltro::shell
