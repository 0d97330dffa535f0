#pragma once

// Saving an image the page rendered: raw bytes in the body, the description
// percent-encoded in one header.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"
#include "shell_port.hpp"

namespace veltro::commands {

inline constexpr std::string_view kExportMetaHeaderName = "x-veltro-export-meta";

// The save dialog's path with the format's extension: a name typed without
// it gets it. When that lands on an existing entry the user never confirmed,
// the dialog is shown again rather than replacing it.
shell::DialogResult choose_export_path(shell::Runtime& runtime, shell::ShellPort& port, std::string_view proposed,
                                       bool png);

Reply export_save_image(App& app, shell::Runtime& runtime, shell::ShellPort& port, std::string_view body,
                        const std::map<std::string, std::string>& headers);

}  // namespace veltro::commands
