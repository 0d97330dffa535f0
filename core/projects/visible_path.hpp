#pragma once

// A file of a project that the front end names by its relative path.

#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro::projects {

// The absolute path of an existing regular file inside `root`: the path
// rules apply, a hidden first component is refused, the resolved path must
// stay inside the root. Missing or not a file: NotFound with `rel` as given.
tl::expected<std::filesystem::path, ProjectError> resolve_visible_path(const std::filesystem::path& root,
                                                                       std::string_view rel);

}  // namespace veltro::projects
