#pragma once

// Semantic versions (major.minor.patch with optional pre-release and build
// parts), compared by the precedence rules of Semantic Versioning 2.0.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace veltro {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers, empty for a release
  std::string build;             // ignored by comparisons

  std::string text() const;
  // Precedence: numbers, then a release above its pre-releases, then the
  // pre-release identifiers one by one (numeric below alphanumeric).
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

// Strict parsing; the error is an English description of the first fault,
// for example "unexpected end of input while parsing patch version number".
tl::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace veltro
