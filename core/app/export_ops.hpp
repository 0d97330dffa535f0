#pragma once

// Saving an image the front end rendered: to a chosen path, into a project
// folder or into the library, registered as an export handle.

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "exports/image_export.hpp"
#include "files/handles.hpp"

namespace veltro {

// The whole check-and-write step. `chosen` is the save dialog's path, only
// for the dialog destination.
Result<FileHandleInfo> export_image_to_target(App& app, const exports::ExportImageMeta& meta, std::string_view bytes,
                                              const std::optional<std::filesystem::path>& chosen);

// The write step alone, for bytes that are already checked and a file name
// that is final: to `chosen` (dialog), or under a free name in the project's
// or the library's folder, registered and announced.
Result<FileHandleInfo> save_export_bytes(App& app, const exports::ExportDestination& destination,
                                         std::string_view name, std::string_view bytes,
                                         const std::optional<std::filesystem::path>& chosen);

}  // namespace veltro
