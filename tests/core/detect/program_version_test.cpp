/*
 * Tables of literal inputs pin down how a version string is parsed and ordered. The parsing tests
 * call parse_program_version directly and compare its parts, text and suffix, or the error that
 * carries the refused input. The ordering test goes through v(), which turns a string expected to
 * be valid into a value, and compares each pair in both directions.
 */
#include "detect/program_version.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

// A refused text fails the test without ending it and yields a default-constructed version, so the
// caller's comparison never dereferences an empty result.
ProgramVersion v(std::string_view text) {
  auto version = parse_program_version(text);
  EXPECT_TRUE(version) << text;
  return version ? *version : ProgramVersion{};
}

TEST(ProgramVersionParse, Accepted) {
  struct Case {
    const char* input;
    std::vector<std::uint64_t> parts;
    const char* text;
    std::optional<std::string> suffix;
  };
  // The suffix begins after the first '-' or '+': that separator stays in text but not in suffix,
  // so "1.0--" gives "-". Leading zeros go from parts but stay in text, as "25.08.3" shows.
  const Case cases[] = {
      {" 4.2.1 ", {4, 2, 1}, "4.2.1", std::nullopt},
      {"5", {5}, "5", std::nullopt},
      {"5.3.4.1", {5, 3, 4, 1}, "5.3.4.1", std::nullopt},
      {"5.1.0-beta2", {5, 1, 0}, "5.1.0-beta2", "beta2"},
      {"1.2.3-rc.1+meta", {1, 2, 3}, "1.2.3-rc.1+meta", "rc.1+meta"},
      {"1.2+build", {1, 2}, "1.2+build", "build"},
      {"25.08.3", {25, 8, 3}, "25.08.3", std::nullopt},
      {"18446744073709551615", {18446744073709551615ull}, "18446744073709551615", std::nullopt},
      {"1.0--", {1, 0}, "1.0--", "-"},
      // Unicode white space (no-break space, ideographic space, line feed) is trimmed too.
      {"\xC2\xA0"
       "4.2\xE3\x80\x80\n",
       {4, 2},
       "4.2",
       std::nullopt},
      {"4.2-a b", {4, 2}, "4.2-a b", "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto version = parse_program_version(c.input);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->parts, c.parts);
    EXPECT_EQ(version->text, c.text);
    EXPECT_EQ(version->suffix, c.suffix);
  }
}

TEST(ProgramVersionParse, RefusedWithTheInputUnchanged) {
  // One above the 64-bit maximum is refused rather than wrapped, as is a fifth number. Trimming
  // comes before the check for an empty suffix, so " 4.2- " fails despite its trailing blank.
  for (const char* input :
       {"", "   ", "v4.2", "x.1", "4..2", ".4.2", "4.2.", " 4.2- ", "4.2+", "1.2.3.4.5",
        "18446744073709551616", "4.2 beta", "4,2", "-beta", "\xD9\xA4.2", "4.2\xE2\x80\x8B"}) {
    SCOPED_TRACE(input);
    auto version = parse_program_version(input);
    ASSERT_FALSE(version);
    // The error holds the raw input, blanks included, not the trimmed form.
    EXPECT_EQ(version.error().text, input);
  }
  EXPECT_EQ(program_version_error_text(ProgramVersionError{" 4..2"}), "ungültige Programmversion ` 4..2`");
}

TEST(ProgramVersionOrder, NumbersThenSuffix) {
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering expected;
  };
  // Missing numbers count as zero, and a version without suffix ranks above the same numbers with
  // one. Suffixes compare byte by byte, not as numbers: "rc2" beats "rc10" because '2' is above
  // '1'.
  const Case cases[] = {
      {"1.2", "1.2.0", std::strong_ordering::equal},
      {"6", "6.0.0.0", std::strong_ordering::equal},
      {"10.0", "9.9", std::strong_ordering::greater},
      {"4.10", "4.9", std::strong_ordering::greater},
      {"08", "8", std::strong_ordering::equal},
      {"1.2.0", "1.2.0-rc1", std::strong_ordering::greater},
      {"1.2.0-rc2", "1.2.0-rc10", std::strong_ordering::greater},
      {"1.2+build7", "1.2-build7", std::strong_ordering::equal},
      {"1.2-RC1", "1.2-rc1", std::strong_ordering::less},
      {"1.2-rc", "1.2-rc1", std::strong_ordering::less},
      {"1.2-\xC3\xA4", "1.2-z", std::strong_ordering::greater},  // bytes, not signed chars
      {"1.2.1-a", "1.2", std::strong_ordering::greater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(v(c.a) <=> v(c.b), c.expected);
    const std::strong_ordering reversed = c.expected < 0   ? std::strong_ordering::greater
                                          : c.expected > 0 ? std::strong_ordering::less
                                                           : std::strong_ordering::equal;
    EXPECT_EQ(v(c.b) <=> v(c.a), reversed);
  }
  EXPECT_EQ(v("1.2"), v(" 1.2.0 "));  // text takes no part
}

}  // namespace
}  // namespace veltro
