#pragma once

// Starting an installation with what the App knows of it.

#include <filesystem>
#include <vector>

#include "app/app.hpp"
#include "launch/launch.hpp"

namespace veltro {

// Looks the installation up among the App's own installations of the state,
// then launches it for the App's host.
Result<LaunchRecord> launch_installation(App& app, const InstallationView& installation,
                                         const std::vector<std::filesystem::path>& files, LaunchMode mode);

}  // namespace veltro
