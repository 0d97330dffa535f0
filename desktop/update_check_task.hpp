#pragma once

// The automatic update check: once per start, 10 s after start-up, when the
// user's frequency allows it. The check itself is the self-update's
// check_for_update, which also stores updates.lastCheckAt.

#include <chrono>
#include <functional>
#include <memory>

#include <tl/expected.hpp>

#include "error/app_error.hpp"
#include "events.hpp"
#include "runtime.hpp"
#include "settings/settings.hpp"
#include "shell_state.hpp"
#include "update/check_result.hpp"
#include "util/time.hpp"

namespace veltro::shell {

inline constexpr std::chrono::seconds kUpdateCheckDelay{10};
inline constexpr std::chrono::seconds kDailyCheckAge{72'000};    // 20 hours
inline constexpr std::chrono::seconds kWeeklyCheckAge{561'600};  // 6.5 days

using CheckForUpdate = std::function<tl::expected<UpdateCheckResult, AppError>(ShellState&)>;

// Whether an automatic check is due at `now`. Never: no. No or unreadable
// lastCheckAt: yes. Else due when at least the frequency's age has passed,
// or when the stored time lies more than that age in the future: a clock that
// was once wrong must not stop the checks for good.
bool update_check_due(const UpdatesSettings& updates, UtcTime now);

// One run after the delay: snapshot, due rule, check, "update:available" on a
// found update through `emit`. Returns whether a check ran.
bool run_update_check(ShellState& state, const CheckForUpdate& check,
                      const std::function<void(const AppEvent&)>& emit, UtcTime now);

// Schedules the run kUpdateCheckDelay from now (`delay` for tests). The state
// is looked up when the delay is over; without one the task ends. Cancelled
// by the runtime's shutdown. Events go through `events`.
TimerId auto_update_check_task(Runtime& runtime, std::function<std::shared_ptr<ShellState>()> state,
                               std::shared_ptr<EventForwarder> events, CheckForUpdate check,
                               std::chrono::milliseconds delay = kUpdateCheckDelay);

}  // namespace veltro::shell
