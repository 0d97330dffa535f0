#pragma once

// The brand kit commands and the project template list. Loading runs on the
// blocking pool; a task that ends without a result is internal
// "Aufgabe abgebrochen: {}".

#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"

namespace veltro::commands {

Reply brand_get(App& app, shell::Runtime& runtime);
Reply mockup_templates_list(App& app, shell::Runtime& runtime);
Reply social_templates_list(App& app, shell::Runtime& runtime);
Reply templates_list(App& app, shell::Runtime& runtime);
// {handleId}: whether the mockup takes the picture as its motif.
Reply mockup_check(App& app, shell::Runtime& runtime, std::string_view req_json);

}  // namespace veltro::commands
