#pragma once

// Listing one folder so that a listing cut short never passes for the whole.

#include <filesystem>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "error/os_error.hpp"

namespace veltro {

// Why a folder's entries could not be listed. Only a folder that is not there,
// or is no folder, is `missing`; every other failure (no access, a read error
// at the first entry or any later one) is not. No partial list is given out.
struct FolderListError {
  bool missing = false;
  OsError error;
};

// Where a listing starts. std::filesystem opens the folder and reads its first
// entry in one step, so a failure of either comes back from here; tests put in
// the ones a real disk seldom gives.
class FolderOpener {
 public:
  virtual ~FolderOpener() = default;
  virtual std::filesystem::directory_iterator open(const std::filesystem::path& folder, std::error_code& ec) = 0;
};

FolderOpener& real_folder_opener();

// The full paths of a folder's entries, in listing order.
tl::expected<std::vector<std::filesystem::path>, FolderListError> list_folder(
    const std::filesystem::path& folder, FolderOpener& opener = real_folder_opener());

}  // namespace veltro
