#pragma once

#include <filesystem>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro {

// Renames a file whose content cannot be used to "{name}.corrupt-{unix seconds}"
// in its own folder (replacing a file of that name) and returns the new path.
// Logs nothing: the caller logs its own warning with the new path. On failure
// the file keeps its name and the IoError (op Rename) says why.
tl::expected<std::filesystem::path, IoError> set_aside_corrupt_file(const std::filesystem::path& path);

}  // namespace veltro
