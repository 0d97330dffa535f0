#pragma once

// File-system questions where a link must count as itself and not as what it
// points to (the install swap, its recovery and staging area, export names).

#include <filesystem>

namespace veltro::platform {

// Something (a link too, dangling or not) stands at `path`; a path that
// cannot be looked at counts as nothing.
bool exists_no_follow(const std::filesystem::path& path);

// A real folder stands at `path`, not a link to one.
bool is_directory_no_follow(const std::filesystem::path& path);

}  // namespace veltro::platform
