/*
 * Parses program versions and puts them in a total order. parse_program_version cuts off the
 * suffix, then turns the rest into one to four numbers; operator<=> compares those numbers first
 * and the suffixes last. Bad input comes back as a ProgramVersionError with the untrimmed text,
 * which program_version_error_text turns into a message.
 */
#include "detect/program_version.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace veltro {

std::strong_ordering ProgramVersion::operator<=>(const ProgramVersion& other) const {
  const std::size_t groups = std::max(parts.size(), other.parts.size());
  for (std::size_t i = 0; i < groups; ++i) {
    const std::uint64_t a = i < parts.size() ? parts[i] : 0;
    const std::uint64_t b = i < other.parts.size() ? other.parts[i] : 0;
    if (a != b) return a <=> b;
  }
  if (suffix.has_value() != other.suffix.has_value()) {
    // A release stands above its pre-releases.
    return suffix.has_value() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (!suffix) return std::strong_ordering::equal;
  // Byte order, whatever the signedness of char.
  const std::string_view a = *suffix;
  const std::string_view b = *other.suffix;
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x <=> y;
  }
  // Equal up to the shorter length, so the shorter one is lower: "rc" < "rc1". Digits in a suffix
  // are not read as numbers, hence "rc10" < "rc2".
  return a.size() <=> b.size();
}

std::string program_version_error_text(const ProgramVersionError& error) {
  return "ungültige Programmversion `" + error.text + "`";
}

tl::expected<ProgramVersion, ProgramVersionError> parse_program_version(std::string_view text) {
  const auto fail = [&] { return tl::unexpected(ProgramVersionError{std::string(text)}); };
  const std::string_view trimmed = trim_unicode_space(text);

  ProgramVersion version;
  version.text = std::string(trimmed);
  std::string_view numeric = trimmed;
  // Splits at the first separator alone: "1.2-rc+5" gives the numbers "1.2" and the suffix "rc+5".
  // A separator at the very end is an error.
  if (const std::size_t sep = trimmed.find_first_of("-+"); sep != std::string_view::npos) {
    if (sep + 1 == trimmed.size()) return fail();
    version.suffix = std::string(trimmed.substr(sep + 1));
    numeric = trimmed.substr(0, sep);
  }

  std::size_t start = 0;
  while (true) {
    const std::size_t dot = numeric.find('.', start);
    const std::string_view piece =
        numeric.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty piece covers "", "1..2", "1." and "-rc"; the size test refuses a fifth group.
    if (piece.empty() || version.parts.size() == 4) return fail();
    std::uint64_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return fail();
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tests for overflow before multiplying: 18446744073709551615 still passes, while the same
      // number ending in 6 fails.
      if (value > (UINT64_MAX - digit) / 10) return fail();
      value = value * 10 + digit;
    }
    version.parts.push_back(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return version;
}

}  // namespace veltro
