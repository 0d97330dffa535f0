#pragma once

// Versions of installed and catalogued programs: one to four dot-separated
// numbers with an optional suffix after the first "-" or "+". Ordered by the
// numbers (a missing group counts as 0), then a version without suffix above
// one with, then suffixes byte by byte.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace veltro {

struct ProgramVersion {
  std::vector<std::uint64_t> parts;   // 1 to 4 numbers
  std::string text;                   // the input, trimmed
  std::optional<std::string> suffix;  // after the first "-" or "+", never empty

  // `text` takes no part: 1.2 and 1.2.0 are equal.
  std::strong_ordering operator<=>(const ProgramVersion& other) const;
  bool operator==(const ProgramVersion& other) const { return (*this <=> other) == 0; }
};

struct ProgramVersionError {
  std::string text;  // the input exactly as given
  bool operator==(const ProgramVersionError&) const = default;
};

// "ungültige Programmversion `{}`".
std::string program_version_error_text(const ProgramVersionError& error);

tl::expected<ProgramVersion, ProgramVersionError> parse_program_version(std::string_view text);

}  // namespace veltro
