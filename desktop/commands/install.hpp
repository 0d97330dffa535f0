#pragma once

// The install commands. The plan is built on the blocking pool; the body only
// reads the request and answers.

#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"

namespace veltro::commands {

// The plan for {programId, version?, channel?}. Starts no job, sends nothing.
// A blocking task that ends without a result is internal "Aufgabe abgebrochen: {}".
Reply install_preview(App& app, shell::Runtime& runtime, std::string_view req_json);

}  // namespace veltro::commands
