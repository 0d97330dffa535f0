#pragma once

// A file-system question of the install swap and its recovery, where a link
// must count as itself and not as what it points to.

#include <filesystem>

namespace veltro::platform {

// Something (a link too, dangling or not) stands at `path`; a path that
// cannot be looked at counts as nothing.
bool exists_no_follow(const std::filesystem::path& path);

}  // namespace veltro::platform
