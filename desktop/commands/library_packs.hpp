#pragma once

// The exchange-pack commands: export of chosen library files, inspection and
// import of a pack. Progress of export and import goes to `send`.

#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"
#include "shell_port.hpp"

namespace veltro::commands {

using PackSink = std::function<void(std::string message_json)>;
// The save dialog for the pack, given the proposed file name.
using PackSaveDialog = std::function<shell::DialogResult(std::string_view proposed_name)>;

// The written pack's file handle, or null when the dialog was cancelled.
Reply library_pack_export(App& app, shell::Runtime& runtime, std::string_view req_json, const PackSink& send,
                          const PackSaveDialog& dialog);
Reply library_pack_inspect(App& app, shell::Runtime& runtime, std::string_view req_json);
Reply library_pack_import(App& app, shell::Runtime& runtime, std::string_view req_json, const PackSink& send);

}  // namespace veltro::commands
