#pragma once

// The shell's half of the self-update: the check shared by the check
// command, the install command and the automatic check, and the install with
// its job, progress channel and restart.

#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "app/app.hpp"
#include "commands/table.hpp"
#include "error/app_error.hpp"
#include "shell_state.hpp"
#include "update/check_result.hpp"
#include "updater/install.hpp"
#include "updater/progress.hpp"
#include "updater/updater.hpp"

namespace veltro::shell {

// What a check or an install is built from. The defaults are the program's
// own; tests put fakes in.
struct UpdateServices {
  // A fresh updater for one check or one install.
  std::function<tl::expected<Updater, UpdateError>(const App&)> make_updater;
  // The installer of this system, made when an install begins.
  std::function<tl::expected<std::unique_ptr<UpdateInstaller>, UpdateError>(const UpdaterConfig&)>
      make_installer;
  // The time of a check as RFC 3339 text.
  std::function<std::string()> now_text;
  // The clock of the progress throttle; empty: the steady clock.
  ProgressThrottle::Clock progress_clock;
};

// The updater from the build settings over the application's HTTPS clients,
// the platform installer and the system clock.
UpdateServices default_update_services();
// The same, with the state's update key in place of the built-in one when it
// names one.
UpdateServices default_update_services(const ShellState& state);
// `config` over the application's clients, for its version and system.
tl::expected<Updater, UpdateError> make_default_updater(const App& app, UpdaterConfig config = builtin_updater_config());

// Checks, stores the time of the check as updates.lastCheckAt (a failure to
// store it is ignored), puts the outcome into pending_update (also when
// nothing was found) and answers the result. A failed check changes none of
// that; it is kept as the state's last failure, which a successful check
// empties. Of checks that overlap, the outcome of the one that started last
// stands, whichever ends last.
tl::expected<UpdateCheckResult, AppError> check_for_update(ShellState& state, const UpdateServices& services);
tl::expected<UpdateCheckResult, AppError> check_for_update(ShellState& state);

// The install: refused with busy while any job runs; takes the pending
// update or checks for one; runs the "appUpdate" job with its messages on
// `channel`; on success completes the job and restarts, so it returns only
// with the error that stopped it.
AppError install_update(ShellState& state, const Channel& channel, const UpdateServices& services);

}  // namespace veltro::shell
