/*
 * Turns the yes or no of library_root_reachable into a result that callers can pass on as an error
 * before they write.
 */
#include "library/root_reach.hpp"

#include "library/library_file.hpp"

namespace veltro::library {

tl::expected<void, LibraryError> require_reachable_root(const std::filesystem::path& root, bool chosen_bare) {
  if (library_root_reachable(root, chosen_bare)) return {};
  return tl::unexpected(LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
}

tl::expected<void, LibraryError> check_library_writable(const Library& library) {
  return require_reachable_root(library.root, library.chosen_bare);
}

}  // namespace veltro::library
