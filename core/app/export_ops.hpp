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

}  // namespace veltro
