#pragma once

// The install commands. The plan and the removal run on the blocking pool;
// the body only reads the request and answers. An install runs in the body's
// own task and hands its file, archive and process work to the blocking pool.

#include <string_view>

#include "app/app.hpp"
#include "app/install_ops.hpp"
#include "commands/command.hpp"
#include "commands/table.hpp"
#include "runtime.hpp"

namespace veltro::commands {

// The plan for {programId, version?, channel?}. Starts no job, sends nothing.
// A blocking task that ends without a result is internal "Aufgabe abgebrochen: {}".
Reply install_preview(App& app, shell::Runtime& runtime, std::string_view req_json);

// {installationId, mode}: forgets or deletes the installation on the blocking
// pool and answers null. A blocking task that ends without a result is
// internal "Aufgabe abgebrochen: {}".
Reply installation_remove(App& app, shell::Runtime& runtime, std::string_view req_json);

// Starts the previewed plan {planId, consent} and answers with the view of the
// new installation; its progress goes to `on_event`. An unreadable request is
// refused before the plan is touched.
Reply install_start(App& app, shell::Runtime& runtime, std::string_view req_json, const shell::Channel& on_event,
                    const InstallDiskOps& disk);

}  // namespace veltro::commands
