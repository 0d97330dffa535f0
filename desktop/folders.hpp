#pragma once

// The application's folders as the start-up hook resolves them from the
// system's known folders.

#include <filesystem>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "paths/app_paths.hpp"
#include "platform/known_folders.hpp"

namespace veltro::desktop {

// The failure when a base folder (data, cache, config or the user's profile)
// is unknown: operation Metadata, no path, "kein Heimatverzeichnis gefunden".
IoError missing_home_error();

// The seven folders: data, config and cache under the application
// identifier, logs = data/"logs", documents (the home folder when the system
// names no documents folder), home and the given resource folder (empty when
// the shell could not name one). Touches no file.
tl::expected<AppPaths, IoError> resolve_app_paths(const platform::KnownFolders& folders,
                                                  const std::filesystem::path& resource_dir);

// resolve_app_paths, then the logs folder is created with every missing
// parent (an existing one is used as it is). A failed creation gives
// CreateDir with the logs folder and the system's error.
tl::expected<AppPaths, IoError> prepare_app_paths(const platform::KnownFolders& folders,
                                                  const std::filesystem::path& resource_dir);

}  // namespace veltro::desktop
