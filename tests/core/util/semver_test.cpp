/*
 * Checks the version parser against exact error texts and against the precedence order of parsed
 * versions. Valid input must come back unchanged from text(), while refused input must give the
 * listed message word for word, so rewording one in the parser breaks the table here.
 */
#include "util/semver.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

TEST(SemVer, ParsesAndRefusesWithADescription) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: valid
  };
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds.
  const std::vector<Case> cases = {
      {"1.4.0", nullptr},
      {"0.0.0", nullptr},
      {"1.2.3-beta.1+build.5", nullptr},
      {"1.2.3+sha.abc", nullptr},
      {"", "empty string, expected a semver version"},
      {"1.4", "unexpected end of input while parsing patch version number"},
      {"1", "unexpected end of input while parsing minor version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"v1.2.3", "unexpected character 'v' while parsing major version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"1.2.3-", "empty identifier segment in pre-release"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
  };
  for (const auto& c : cases) {
    auto v = parse_semver(c.text);
    if (c.error == nullptr) {
      // Stops the test on failure, because the next line dereferences the result.
      ASSERT_TRUE(v) << c.text << ": " << v.error();
      EXPECT_EQ(v->text(), c.text);
    } else {
      ASSERT_FALSE(v) << c.text;
      EXPECT_EQ(v.error(), c.error) << c.text;
    }
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Numeric identifiers compare as numbers: beta.2 comes before beta.11, where a text comparison
  // would put 11 first. Each entry must parse, as the loop dereferences the results directly.
  const std::vector<const char*> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                              "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1",
                                              "1.10.0", "2.0.0"};
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    EXPECT_LT(*parse_semver(ascending[i - 1]), *parse_semver(ascending[i])) << ascending[i - 1] << " < " << ascending[i];
  }
  // Build metadata takes no part in equality, though text() keeps it.
  EXPECT_EQ(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b"));
}

}  // namespace
}  // namespace veltro
