/*
 * Turns a range text into a list of comparators and tests a version against them, stopping at the
 * first that fails.
 */
#include "setup/version_range.hpp"

#include "util/text.hpp"

namespace veltro {

tl::expected<VersionRange, ProgramVersionError> parse_version_range(std::string_view text) {
  VersionRange range;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the piece runs to the end of the text.
    std::string_view piece = trim_unicode_space(
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) {
      ComparatorOp op = ComparatorOp::Eq;
      // The two-character operators come first; otherwise ">=4.2" would match ">" and leave "=4.2"
      // as the version.
      if (piece.starts_with(">=")) {
        op = ComparatorOp::Ge;
        piece.remove_prefix(2);
      } else if (piece.starts_with("<=")) {
        op = ComparatorOp::Le;
        piece.remove_prefix(2);
      } else if (piece.front() == '<') {
        op = ComparatorOp::Lt;
        piece.remove_prefix(1);
      } else if (piece.front() == '=') {
        op = ComparatorOp::Eq;
        piece.remove_prefix(1);
      } else if (piece.front() == '>') {
        op = ComparatorOp::Gt;
        piece.remove_prefix(1);
      }
      // Trimmed again, so "< 6" reads like "<6".
      auto version = parse_program_version(trim_unicode_space(piece));
      if (!version) return tl::unexpected(version.error());
      range.comparators.push_back(VersionComparator{op, std::move(*version)});
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Reached with no comparators for texts such as "" or " , ".
  if (range.comparators.empty()) return tl::unexpected(ProgramVersionError{std::string(text)});
  return range;
}

// For ">=4.2, <6", version 5.1 passes both comparators, while 6 passes the first and fails the
// second.
bool version_in_range(const VersionRange& range, const ProgramVersion& version) {
  for (const VersionComparator& c : range.comparators) {
    bool holds = false;
    switch (c.op) {
      case ComparatorOp::Ge:
        holds = version >= c.version;
        break;
      case ComparatorOp::Gt:
        holds = version > c.version;
        break;
      case ComparatorOp::Le:
        holds = version <= c.version;
        break;
      case ComparatorOp::Lt:
        holds = version < c.version;
        break;
      case ComparatorOp::Eq:
        holds = version == c.version;
        break;
    }
    if (!holds) return false;
  }
  return true;
}

}  // namespace veltro
