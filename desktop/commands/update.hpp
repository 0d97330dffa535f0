#pragma once

// The self-update commands. app_update_check answers the check's result;
// app_update_install answers only when it failed, because on success the
// program restarts (or, on Windows, the installer takes over);
// app_update_status answers the last check when it failed.

#include "commands/command.hpp"
#include "commands/table.hpp"
#include "shell_state.hpp"
#include "updater/check.hpp"

namespace veltro::commands {

Reply app_update_check(shell::ShellState& state);
Reply app_update_check(shell::ShellState& state, const shell::UpdateServices& services);

Reply app_update_status(const shell::ShellState& state);

Reply app_update_install(shell::ShellState& state, const shell::Channel& on_event);
Reply app_update_install(shell::ShellState& state, const shell::Channel& on_event,
                         const shell::UpdateServices& services);

}  // namespace veltro::commands
