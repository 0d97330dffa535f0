/*
 * Answers the self-update commands by turning updater results into replies: a check is serialised
 * or rejected, and a status reads the last failure kept in the shell state. The overloads without
 * services fill in the defaults and forward, so both ways share one path.
 */
#include "commands/update.hpp"

namespace veltro::commands {

Reply app_update_check(shell::ShellState& state, const shell::UpdateServices& services) {
  auto result = shell::check_for_update(state, services);
  // The check's error goes out as it is; it is an AppError already.
  if (!result) return reject(std::move(result.error()));
  return serialize_update_check_result(*result);
}

Reply app_update_check(shell::ShellState& state) {
  return app_update_check(state, shell::default_update_services(state));
}

Reply app_update_status(const shell::ShellState& state) {
  return serialize_update_check_status(state.update_checks.last_failure());
}

Reply app_update_install(shell::ShellState& state, const shell::Channel& on_event,
                         const shell::UpdateServices& services) {
  // There is no success branch: whatever install_update returns goes out as a rejection.
  return reject(shell::install_update(state, on_event, services));
}

Reply app_update_install(shell::ShellState& state, const shell::Channel& on_event) {
  return app_update_install(state, on_event, shell::default_update_services(state));
}

}  // namespace veltro::commands
