#pragma once

// The library page's query: filter, facet counts, order and one page of the
// open library's entries. Reads the library only.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "library/entry_view.hpp"
#include "library/listing_order.hpp"
#include "library/model.hpp"
#include "library/state.hpp"

namespace veltro::library {

inline constexpr std::uint32_t kDefaultPageSize = 100;
inline constexpr std::uint32_t kMaxPageSize = 500;

// Absent and empty lists mean no condition.
struct LibraryQuery {
  std::optional<std::string> text;
  std::vector<LibraryKind> kinds;
  std::vector<std::string> collections;
  std::vector<std::string> tags;
  std::vector<MetaStatus> status;
  std::optional<std::string> project_id;
  std::optional<std::string> modified_after;
  bool only_conflicts = false;
  std::optional<LibrarySort> sort;
  std::optional<std::uint32_t> offset;
  std::optional<std::uint32_t> limit;
};

struct LibraryFacets {
  std::array<std::uint32_t, kLibraryKindCount> kinds{};
  std::map<std::string, std::uint32_t> collections;
  std::map<std::string, std::uint32_t> tags;
  bool operator==(const LibraryFacets&) const = default;
};

struct LibraryPage {
  std::vector<LibraryEntry> entries;
  std::uint32_t total = 0;
  std::uint32_t offset = 0;
  LibraryFacets facets;
};

// One pass over the entries in id order filters and counts; only the page
// is ordered in full and turned into views. An unreadable modifiedAfter is
// no condition.
LibraryPage run_library_query(const Library& library, const LibraryQuery& query);

// Unknown keys are skipped; null is absent; unknown enumeration values fail.
json::ReadResult<LibraryQuery> read_library_query(json::Reader& reader);

std::string library_page_json(const LibraryPage& page);

}  // namespace veltro::library
