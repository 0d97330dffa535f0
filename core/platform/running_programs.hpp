#pragma once

// Whether a program is running from inside a folder: an installation must not
// be replaced, removed or set up while one of its executables runs.

#include <filesystem>
#include <string_view>
#include <vector>

#include "paths/rel_path.hpp"

namespace veltro::platform {

// A fresh snapshot of the executables of the running processes (from /proc on
// Linux, the Toolhelp snapshot on Windows). A process whose executable path
// cannot be read is left out.
std::vector<std::filesystem::path> running_executables();

// True when the executable of a running process lies in `folder` or below it.
// The process list reports executables with every link resolved, while the
// folder may be reached through a link (a programs folder on another disk),
// so the folder's canonical form is tried as well when it has one.
bool is_program_running_under(const std::filesystem::path& folder);

namespace detail {

// True when the components of `folder` are a prefix of those of `path`:
// whole components only, a drive letter without regard to case, nothing else
// normalised. Windows texts split at "\" and "/", POSIX texts at "/"; a
// leading separator counts as a component of its own. An empty folder holds
// nothing.
bool path_lies_under(std::string_view path, std::string_view folder, PathFlavour flavour);

// The test above over a given snapshot.
bool is_program_running_under(const std::filesystem::path& folder,
                              const std::vector<std::filesystem::path>& executables);

}  // namespace detail

}  // namespace veltro::platform
