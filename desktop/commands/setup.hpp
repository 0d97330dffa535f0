#pragma once

// The setup commands: the loaded packs with the state of every scope, one
// pack's state, and the preview of applying a pack to one scope. The preview
// is planned on the blocking pool; the others read in the body.

#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"

namespace veltro::commands {

// An array of PackStatus, in load order.
Reply setup_packs_list(App& app);

// The PackStatus of {packId}; an unknown pack is notFound (entity setupScope).
Reply setup_status(App& app, std::string_view req_json);

// The plan of {packId, scopeId}, kept in the setup plan store for its apply.
// A blocking task that ends without a result is internal "Aufgabe abgebrochen: {}".
Reply setup_preview(App& app, shell::Runtime& runtime, std::string_view req_json);

}  // namespace veltro::commands
