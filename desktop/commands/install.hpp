#pragma once

// The install commands. The plan and the removal run on the blocking pool;
// the body only reads the request and answers.

#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"

namespace veltro::commands {

// The plan for {programId, version?, channel?}. Starts no job, sends nothing.
// A blocking task that ends without a result is internal "Aufgabe abgebrochen: {}".
Reply install_preview(App& app, shell::Runtime& runtime, std::string_view req_json);

// {installationId, mode}: forgets or deletes the installation on the blocking
// pool and answers null. A blocking task that ends without a result is
// internal "Aufgabe abgebrochen: {}".
Reply installation_remove(App& app, shell::Runtime& runtime, std::string_view req_json);

}  // namespace veltro::commands
