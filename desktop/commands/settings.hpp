#pragma once

#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "settings/commands.hpp"

namespace veltro::commands {

Reply settings_get(App& app);
Reply settings_update(App& app, std::string_view req_json);
// The dialog is the shell's folder picker; null when the user chose nothing.
Reply settings_choose_dir(App& app, std::string_view req_json, FolderDialog& dialog);
Reply network_info(App& app);

}  // namespace veltro::commands
