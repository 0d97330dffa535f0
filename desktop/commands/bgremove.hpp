#pragma once

// The background removal commands. Only the colour key exists: the model
// commands answer not found without doing anything.

#include <string_view>

#include "app/app.hpp"
#include "app/bgremove_ops.hpp"
#include "commands/command.hpp"
#include "commands/table.hpp"
#include "runtime.hpp"

namespace veltro::commands {

Reply bgremove_status();

// {handleId, method}: the cut-out as a job; its stages go to `on_event`.
Reply bgremove_run(App& app, std::string_view req_json, const BgRemoveEventSink& on_event,
                   const BlockingRunner& run_blocking);
Reply bgremove_run(App& app, shell::Runtime& runtime, std::string_view req_json,
                   const shell::Channel& on_event);

// {handleId} of a run's result: that file copied into the library's
// "Export" folder; answers the copy's handle.
Reply bgremove_save(App& app, shell::Runtime& runtime, std::string_view req_json);

// {handleId} of a picture: whether the cut-out can take it, before a run is
// offered; {"refusal":null} or {"refusal":"cmyk"}.
Reply bgremove_check(App& app, shell::Runtime& runtime, std::string_view req_json);

// {modelId}: not found, entity artifact.
Reply bgremove_model_preview(std::string_view req_json);
// {planId, consent}: not found, entity plan; the channel stays unused.
Reply bgremove_model_install(std::string_view req_json);

}  // namespace veltro::commands
