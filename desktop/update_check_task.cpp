/*
 * Runs the automatic update check: a delayed task fetches the shell state, asks whether a check is
 * due, calls the supplied check and forwards an event if an update is available. Time and the
 * check itself are passed into run_update_check, so the decision depends only on its arguments and
 * the stored settings. Failures are logged and not shown to the page.
 */
#include "update_check_task.hpp"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "settings/store.hpp"

namespace veltro::shell {

// A missing or unreadable last time counts as due. If the age were one day, a check 30 hours ago
// is due, one stored 2 hours ahead is not, and one 2 days ahead is.
bool update_check_due(const UpdatesSettings& updates, UtcTime now) {
  std::chrono::nanoseconds age{};
  switch (updates.frequency) {
    case UpdateFrequency::Never: return false;
    case UpdateFrequency::Daily: age = kDailyCheckAge; break;
    case UpdateFrequency::Weekly: age = kWeeklyCheckAge; break;
  }
  if (!updates.last_check_at) return true;
  const auto last = parse_rfc3339(*updates.last_check_at);
  if (!last) return true;
  const auto elapsed = now - *last;
  if (elapsed >= age) return true;
  // A stored time far ahead of now comes from a wrong clock at the last
  // check; waiting for it would stop the checks for as long.
  return elapsed < -age;
}

// The result tells whether the check was called, not whether it found anything: a failed check
// also returns true.
bool run_update_check(ShellState& state, const CheckForUpdate& check,
                      const std::function<void(const AppEvent&)>& emit, UtcTime now) {
  if (!state.app || !check) return false;
  const Settings settings = settings_snapshot(state.app->settings);
  if (!update_check_due(settings.updates, now)) return false;
  auto result = check(state);
  if (!result) {
    spdlog::info("Automatische Update-Prüfung ohne Ergebnis: {}", serialize_app_error(result.error()));
    return true;
  }
  if (result->available && emit) emit(AppEvent{UpdateAvailable{std::move(*result)}});
  return true;
}

// The state is asked for when the timer fires, not when it is set, so it may be created during the
// delay.
TimerId auto_update_check_task(Runtime& runtime, std::function<std::shared_ptr<ShellState>()> state,
                               std::shared_ptr<EventForwarder> events, CheckForUpdate check,
                               std::chrono::milliseconds delay) {
  return runtime.spawn_after(delay, [state = std::move(state), events = std::move(events),
                                     check = std::move(check)] {
    const std::shared_ptr<ShellState> current = state ? state() : nullptr;
    if (!current) return;
    try {
      run_update_check(
          *current, check,
          [&events](const AppEvent& event) {
            if (events) events->forward(event);
          },
          utc_now());
    } catch (const std::exception& e) {
      spdlog::info("Automatische Update-Prüfung ohne Ergebnis: {}", e.what());
    }
  });
}

}  // namespace veltro::shell
