#pragma once

// A folder opener that fails for chosen folders as the system would, also
// where root's rights would let the real one through.

#include <filesystem>
#include <map>
#include <system_error>

#include "util/folder_list.hpp"

namespace veltro::test {

class FailingFolderOpener final : public FolderOpener {
 public:
  // Every folder not named here opens for real.
  std::map<std::filesystem::path, std::errc> failures;

  std::filesystem::directory_iterator open(const std::filesystem::path& folder, std::error_code& ec) override {
    if (auto found = failures.find(folder); found != failures.end()) {
      ec = std::make_error_code(found->second);
      return {};
    }
    return std::filesystem::directory_iterator(folder, ec);
  }
};

}  // namespace veltro::test
