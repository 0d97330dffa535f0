#pragma once

// Which program versions a setup pack or a catalog setup link fits, such as
// ">=4.2, <6": comparators joined by commas, all of which must hold.

#include <cstdint>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "detect/program_version.hpp"

namespace veltro {

enum class ComparatorOp : std::uint8_t { Ge, Gt, Le, Lt, Eq };

struct VersionComparator {
  ComparatorOp op = ComparatorOp::Eq;
  ProgramVersion version;
};

struct VersionRange {
  std::vector<VersionComparator> comparators;  // in the order of the text
};

// Pieces are split at ",", trimmed, empty ones skipped; each is ">=", ">",
// "<=", "<", "=" or no operator (meaning "="), then a program version. The
// error carries the version text that failed, or the whole text when no
// comparator remains.
tl::expected<VersionRange, ProgramVersionError> parse_version_range(std::string_view text);

// True when every comparator holds; an empty range holds for every version.
bool version_in_range(const VersionRange& range, const ProgramVersion& version);

}  // namespace veltro
