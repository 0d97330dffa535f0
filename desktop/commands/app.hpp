#pragma once

#include <string_view>

#include "app/app.hpp"
#include "app/close.hpp"
#include "commands/command.hpp"
#include "launch/system_opener.hpp"
#include "runtime.hpp"
#include "shell_port.hpp"

namespace veltro::commands {

Reply app_info(App& app);
// Answers null once the exit has been asked for (the answer may not arrive).
Reply app_close(App& app, std::string_view req_json, const CloseHooks& hooks);

// Asks where to save the archive ("Diagnose speichern"), then writes it on the
// blocking pool. null when the dialog was cancelled.
Reply diagnostics_export(App& app, shell::Runtime& runtime, shell::ShellPort& port);
Reply app_open_external(App& app, std::string_view req_json, SystemOpener& opener);
Reply app_reveal(App& app, std::string_view req_json, SystemOpener& opener);

}  // namespace veltro::commands
