#pragma once

// Tags and collection of many library files changed in one go.

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/meta_rules.hpp"
#include "library/state.hpp"

namespace veltro::library {

inline constexpr std::size_t kMaxBulkEntries = 5000;

struct BulkMetaEdit {
  std::vector<std::string> entry_ids;
  std::vector<std::string> add_tags;
  std::vector<std::string> remove_tags;
  Clearable collection;
};

// Per entry, on its sidecar as it is on disk now (refresh_entry_from_sidecar):
// removed tags (compared trimmed and lower-cased), added tags, the whole
// list normalised, then the collection. Only entries
// whose metadata changed are saved and counted. The first failure ends the
// run; entries saved before it stay saved. The caller holds the write lock.
tl::expected<std::uint32_t, LibraryError> bulk_edit_meta(Library& library, const BulkMetaEdit& edit);

}  // namespace veltro::library
