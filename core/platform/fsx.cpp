#include "platform/fsx.hpp"

#include <system_error>

namespace veltro::platform {

namespace fs = std::filesystem;

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool is_directory_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

}  // namespace veltro::platform
