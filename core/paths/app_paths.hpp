#pragma once

#include <filesystem>

namespace veltro {

// The folders of the application, fixed at start-up. The settings loader
// uses config_dir (where settings.json lives) and builds the default folders
// from data_dir and documents_dir.
struct AppPaths {
  std::filesystem::path data_dir;
  std::filesystem::path config_dir;
  std::filesystem::path cache_dir;
  std::filesystem::path logs_dir;
  // The user's Documents folder, or the home folder where the system knows none.
  std::filesystem::path documents_dir;
  std::filesystem::path home_dir;
  std::filesystem::path resource_dir;
};

}  // namespace veltro
