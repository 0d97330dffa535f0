#pragma once

// Whether writes may go into a library folder: only while it holds the
// library (its .veltro), not while it is gone or is what an unmounted share
// leaves (its mount point, empty or holding something of its own), so
// nothing lies hidden under the share once it is mounted again. The refusal
// is RootInvalid notADirectory, the answer an unreachable library gives
// everywhere else.

#include <filesystem>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/state.hpp"

namespace veltro::library {

// RootInvalid notADirectory while library_root_reachable says no.
tl::expected<void, LibraryError> require_reachable_root(const std::filesystem::path& root, bool chosen_bare);

// The same for an open library; the caller holds the slot's lock.
tl::expected<void, LibraryError> check_library_writable(const Library& library);

}  // namespace veltro::library
