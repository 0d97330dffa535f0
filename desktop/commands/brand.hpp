#pragma once

// The brand kit commands and the project template list. Loading runs on the
// blocking pool; a task that ends without a result is internal
// "Aufgabe abgebrochen: {}".

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"

namespace veltro::commands {

Reply brand_get(App& app, shell::Runtime& runtime);
Reply mockup_templates_list(App& app, shell::Runtime& runtime);
Reply social_templates_list(App& app, shell::Runtime& runtime);
Reply templates_list(App& app, shell::Runtime& runtime);

}  // namespace veltro::commands
