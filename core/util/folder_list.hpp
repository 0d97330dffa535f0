#pragma once

// Listing one folder so that a listing cut short never passes for the whole.

#include <filesystem>
#include <vector>

#include <tl/expected.hpp>

#include "error/os_error.hpp"

namespace veltro {

// Why a folder's entries could not be listed: it did not open (missing, not a
// folder, no access), or its listing broke off part-way. No partial list is
// given out.
struct FolderListError {
  bool opened = false;
  OsError error;
};

// The full paths of a folder's entries, in listing order.
tl::expected<std::vector<std::filesystem::path>, FolderListError> list_folder(const std::filesystem::path& folder);

}  // namespace veltro
