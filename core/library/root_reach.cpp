#include "library/root_reach.hpp"

#include "library/index_cache.hpp"
#include "library/library_file.hpp"
#include "util/text.hpp"

namespace veltro::library {

tl::expected<void, LibraryError> require_reachable_root(const std::filesystem::path& root, bool with_file) {
  if (library_root_reachable(root, with_file)) return {};
  return tl::unexpected(LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
}

tl::expected<void, LibraryError> check_library_writable(const Library& library) {
  return require_reachable_root(library.root, library.file.has_value());
}

bool cached_with_library_file(const std::filesystem::path& cache_dir, const std::filesystem::path& root) {
  const std::string text = path_text(root);
  auto index = load_index(index_file_path(cache_dir, text), text);
  return index && index->initialized;
}

}  // namespace veltro::library
