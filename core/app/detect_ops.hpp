#pragma once

// Program detection over the App's catalog, state and detection environment.

#include <vector>

#include "app/app.hpp"
#include "detect/driver.hpp"

namespace veltro {

// Reads the current catalog, the stored and manual installations of the state
// (each list copied under the read lock) and the App's DetectEnv.
std::vector<InstallationView> detect_installations(App& app);

}  // namespace veltro
