#pragma once

// The per-root index cache in the application's cache folder: the entries of
// the last scan, so an opened library shows its files before a new scan ends.
// It is only a cache: anything unusable is ignored and rebuilt.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/entry_store.hpp"
#include "library/model.hpp"

namespace veltro::library {

inline constexpr std::string_view kIndexFolder = "library-index";

// <cache>/library-index/<short_hash(root text)>.json
std::filesystem::path index_file_path(const std::filesystem::path& cache_dir, std::string_view root_text);

struct IndexHeader {
  std::string root;
  std::optional<std::string> last_scan_at;
  std::uint32_t project_count = 0;
  // The library had its own file when this was written: a root found later
  // without it is a share not mounted, not a new library.
  bool initialized = false;
};

// Written entry by entry in ascending id order, never held whole.
tl::expected<void, IoError> write_index(const std::filesystem::path& path, const IndexHeader& header,
                                        const EntryStore& entries_by_id);

// write_index; a failure is the warning "Bibliotheksindex nicht gespeichert: {}".
void save_index(const std::filesystem::path& path, const IndexHeader& header,
                const EntryStore& entries_by_id);

// The file when it is readable, of format 1 and for exactly this root text;
// otherwise none, silently.
std::optional<IndexFile> load_index(const std::filesystem::path& path, std::string_view root_text);

// The JSON forms, for the loader and its tests.
std::string serialize_index_entry(const IndexEntry& entry);
std::optional<IndexFile> parse_index(std::string_view text);

}  // namespace veltro::library
