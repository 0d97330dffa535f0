#pragma once

// Replacing the library's collection list in .veltro/library.json.

#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/model.hpp"
#include "library/state.hpp"

namespace veltro::library {

inline constexpr std::size_t kMaxCollectionIdBytes = 40;
inline constexpr std::size_t kMaxCollectionNameChars = 60;

// The first broken rule of the list, in list order: InvalidInput
// "collections" with the id, duplicate, name or colour reason.
std::optional<LibraryError> validate_collections(const std::vector<Collection>& collections);

// Validates, then reads library.json again from disk: the file there is
// the base (name, creation time and version kept); a missing one is made
// new. One that cannot be read or is newer is never overwritten: its error
// is returned. On success the library holds the written file. The caller
// holds the write lock.
tl::expected<void, LibraryError> replace_collections(Library& library, std::vector<Collection> collections);

}  // namespace veltro::library
