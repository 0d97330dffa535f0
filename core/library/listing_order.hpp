#pragma once

// The four orders of library listings, each with fixed tie-breaks.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "library/model.hpp"

namespace veltro::library {

enum class LibrarySort : std::uint8_t { ModifiedDesc, NameAsc, Kind, SizeDesc };
std::string_view library_sort_json(LibrarySort sort);
std::optional<LibrarySort> library_sort_from_json(std::string_view text);

// Stable: modifiedDesc, nameAsc and sizeDesc end in path byte order, kind
// in the lower-cased file name and then the order given. The name key is
// made once per entry.
void sort_entries(std::vector<const IndexEntry*>& entries, LibrarySort sort);

// Puts the first `leading` entries where sort_entries would put them; the
// rest stay in some order. Cheaper when only a page is shown of many.
void sort_leading(std::vector<const IndexEntry*>& entries, LibrarySort sort, std::size_t leading);

}  // namespace veltro::library
