#pragma once

#include <string_view>

#include "app/app.hpp"
#include "app/close.hpp"
#include "commands/command.hpp"

namespace veltro::commands {

Reply app_info(App& app);
// Answers null once the exit has been asked for (the answer may not arrive).
Reply app_close(App& app, std::string_view req_json, const CloseHooks& hooks);

}  // namespace veltro::commands
