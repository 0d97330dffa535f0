#pragma once

// Whether writes may go into a library folder: not while it is out of reach
// (gone, or an unmounted share's empty mount point), so nothing lies hidden
// under the share once it is mounted again. The refusal is RootInvalid
// notADirectory, the answer an unreachable library gives everywhere else.

#include <filesystem>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/state.hpp"

namespace veltro::library {

// RootInvalid notADirectory while library_root_reachable says no.
tl::expected<void, LibraryError> require_reachable_root(const std::filesystem::path& root, bool with_file);

// The same for an open library; the caller holds the slot's lock.
tl::expected<void, LibraryError> check_library_writable(const Library& library);

// Whether the index cache of `root` says the library had its library file.
bool cached_with_library_file(const std::filesystem::path& cache_dir, const std::filesystem::path& root);

}  // namespace veltro::library
