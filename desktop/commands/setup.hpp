#pragma once

// The setup commands: the loaded packs with the state of every scope, one
// pack's state, the preview of applying a pack to one scope, the apply, the
// undo and the history. Planning and all file work run on the blocking pool;
// the pack list and state read in the body.

#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "commands/table.hpp"
#include "runtime.hpp"

namespace veltro::commands {

// An array of PackStatus, in load order.
Reply setup_packs_list(App& app);

// The PackStatus of {packId}; an unknown pack is notFound (entity setupScope).
Reply setup_status(App& app, std::string_view req_json);

// The plan of {packId, scopeId}, kept in the setup plan store for its apply.
// A blocking task that ends without a result is internal "Aufgabe abgebrochen: {}".
Reply setup_preview(App& app, shell::Runtime& runtime, std::string_view req_json);

// Applies the previewed plan {planId, components, resolutions} and answers
// with the new setup's record; its progress goes to `on_event`. An unreadable
// request is refused before the plan is touched.
Reply setup_apply(App& app, shell::Runtime& runtime, std::string_view req_json, const shell::Channel& on_event);

// Undoes the newest setup of a scope, {setupId}; answers with what was undone.
Reply setup_undo(App& app, shell::Runtime& runtime, std::string_view req_json);

// Every setup of {packId, scopeId}, newest first, read on the blocking pool.
Reply setup_history(App& app, shell::Runtime& runtime, std::string_view req_json);

}  // namespace veltro::commands
