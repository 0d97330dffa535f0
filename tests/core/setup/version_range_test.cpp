/*
 * Checks how a range text becomes a list of comparators, which text an error carries, and which
 * versions a range admits. The membership test goes through both parsers, so a parsing fault can
 * show up there as well; the two parse tests narrow it down. The cases sit in tables, and the
 * trace names the one that failed.
 */
#include "setup/version_range.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

// ASSERT cannot be used in a function that returns a value, so a bad text is recorded as a failure
// and a default version is returned instead of reading an empty result.
ProgramVersion v(std::string_view text) {
  auto version = parse_program_version(text);
  EXPECT_TRUE(version) << text;
  return version ? *version : ProgramVersion{};
}

TEST(VersionRangeParse, OperatorsAndPieces) {
  struct Case {
    const char* text;
    std::vector<std::pair<ComparatorOp, std::string>> expected;
  };
  // Commas separate the pieces, blanks around operator and version are dropped, and empty pieces
  // are skipped, so ",>=24.0,, <30," gives two comparators. A version without an operator means
  // Eq. The last row surrounds the range with no-break spaces in UTF-8, which are trimmed too.
  const Case cases[] = {
      {">=4.2, <6", {{ComparatorOp::Ge, "4.2"}, {ComparatorOp::Lt, "6"}}},
      {"<=5.2.2,>4", {{ComparatorOp::Le, "5.2.2"}, {ComparatorOp::Gt, "4"}}},
      {"4.2", {{ComparatorOp::Eq, "4.2"}}},
      {"=4.2", {{ComparatorOp::Eq, "4.2"}}},
      {">= 4.2 ,  < 6-beta", {{ComparatorOp::Ge, "4.2"}, {ComparatorOp::Lt, "6-beta"}}},
      {",>=24.0,, <30,", {{ComparatorOp::Ge, "24.0"}, {ComparatorOp::Lt, "30"}}},
      {"\xC2\xA0>=1\xC2\xA0", {{ComparatorOp::Ge, "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto range = parse_version_range(c.text);
    ASSERT_TRUE(range) << range.error().text;
    // Must stop here on a mismatch, because the loop indexes both lists by the expected size.
    ASSERT_EQ(range->comparators.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(range->comparators[i].op, c.expected[i].first);
      EXPECT_EQ(range->comparators[i].version.text, c.expected[i].second);
    }
  }
}

TEST(VersionRangeParse, Failures) {
  struct Case {
    const char* text;
    const char* error;  // the text the error carries
  };
  // The error carries what is left of the bad piece after its operator: "==4.2" loses one "=" and
  // leaves "=4.2", and ">" leaves nothing. Without a single piece it carries the whole input.
  // 18446744073709551616 is 2^64, one more than 64 bits can hold.
  const Case cases[] = {
      {"", ""},
      {" , ,, ", " , ,, "},
      {">=4.2 <6", "4.2 <6"},  // a blank is no separator
      {">=4.2, <v6", "v6"},    // a good first piece does not save the range
      {"==4.2", "=4.2"},
      {">", ""},
      {"^4.2", "^4.2"},
      {"~4.2", "~4.2"},
      {"4.x", "4.x"},
      {"4.*", "4.*"},
      {"1.2.3.4.5", "1.2.3.4.5"},
      {"4.2 - 5.0", "4.2 - 5.0"},
      {">=18446744073709551616", "18446744073709551616"},
      {"4.2 || 5", "4.2 || 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto range = parse_version_range(c.text);
    ASSERT_FALSE(range);
    EXPECT_EQ(range.error().text, c.error);
  }
}

TEST(VersionInRange, Membership) {
  struct Case {
    const char* range;
    const char* version;
    bool inside;
  };
  // Absent parts count as zero, so "4.2" admits 4.2.0 but not 4.2.1. A suffix sorts before the
  // plain version, so 6.0-beta is still below 6 while 4.2-rc1 falls short of 4.2. "+" and "-"
  // start a suffix alike.
  const Case cases[] = {
      {">=4.2, <6", "4.2", true},
      {">=4.2, <6", "4.2.0", true},
      {">=4.2, <6", "4.5.14", true},
      {">=4.2, <6", "5.2.2", true},
      {">=4.2, <6", "6.0-beta", true},
      {">=4.2, <6", "4.1.9", false},
      {">=4.2, <6", "6", false},
      {">=4.2, <6", "6.0.1", false},
      {">=4.2, <6", "26.08.2", false},
      {">=4.2, <6", "4.2-rc1", false},
      {">=5.2, <6", "5.3.4.1", true},
      {">=24.0, <30", "25.08.3", true},
      {"4.2", "4.2.0", true},
      {"4.2", "4.2.1", false},
      {"4.2", "4.2-rc1", false},
      {"=4.2", "4.2.0", true},
      {"=4.2-build7", "4.2+build7", true},
      {"=4.2-build7", "4.2-build8", false},
      {"<4.2", "4.2+build7", true},
      {">4.2", "4.2", false},
      {">4.2", "4.2.0.1", true},
      {"<=4.2", "4.2.0", true},
      {"<=4.2", "4.2.0.1", false},
      {">=1.0-rc9", "1.0-rc10", false},  // suffixes compare by bytes
      {">=1.0-rc", "1.0-RC", false},     // upper case sorts first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " / " + c.version);
    auto range = parse_version_range(c.range);
    ASSERT_TRUE(range);
    EXPECT_EQ(version_in_range(*range, v(c.version)), c.inside);
  }
  // Built directly, because the parser refuses a text without comparators. With no condition to
  // fail, any version is inside.
  EXPECT_TRUE(version_in_range(VersionRange{}, v("0.0.1")));
}

}  // namespace
}  // namespace veltro
