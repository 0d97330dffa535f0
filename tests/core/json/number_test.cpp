/*
 * Pins the text that format_double and format_double_plain give for the same doubles. One table
 * feeds both functions, so a row shows where the two layouts part: the first keeps a fraction or
 * an exponent on finite numbers, the second writes plain digits. Extremes whose plain text runs to
 * hundreds of characters are checked by shape in a second test.
 */
#include "json/number.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace veltro::json {
namespace {

struct FormatCase {
  double value;
  const char* standard;  // format_double
  const char* plain;     // format_double_plain
};

TEST(JsonNumberFormat, ShortestDigitsInBothLayouts) {
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {1.0, "1.0", "1"},
      {-3.0, "-3.0", "-3"},
      {24.0, "24.0", "24"},
      {280.0, "280.0", "280"},
      {0.5, "0.5", "0.5"},
      {-2.5, "-2.5", "-2.5"},
      {123456.789, "123456.789", "123456.789"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      // Plain notation ends below 1e16 ...
      {1e15, "1000000000000000.0", "1000000000000000"},
      {9007199254740992.0, "9007199254740992.0", "9007199254740992"},
      {1e16, "1e16", "10000000000000000"},
      {1.5e16, "1.5e16", "15000000000000000"},
      {1e20, "1e20", "100000000000000000000"},
      {1e21, "1e21", "1000000000000000000000"},
      // ... and starts at 1e-5 (0.1 x 10^-4).
      {0.0001, "0.0001", "0.0001"},
      {0.00012, "0.00012", "0.00012"},
      {0.00001, "0.00001", "0.00001"},
      {0.000001, "1e-6", "0.000001"},
      {1.5e-7, "1.5e-7", "0.00000015"},
      {-1.5e-7, "-1.5e-7", "-0.00000015"},
      {1.7976931348623157e308, "1.7976931348623157e308", nullptr},
      {5e-324, "5e-324", nullptr},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.value), c.standard) << c.standard;
    // A null plain text marks a value whose long form is left to the next test; the standard
    // layout is still compared.
    if (c.plain != nullptr) {
      EXPECT_EQ(format_double_plain(c.value), c.plain) << c.standard;
    }
  }
}

TEST(JsonNumberFormat, PlainExtremesKeepAllDigits) {
  const std::string max = format_double_plain(1.7976931348623157e308);
  // 1.7976931348623157e308 has 309 digits before the point: 17 significant ones, then 292 zeros,
  // which the search from index 17 confirms.
  EXPECT_EQ(max.size(), 309u);
  EXPECT_EQ(max.substr(0, 17), "17976931348623157");
  EXPECT_EQ(max.find_first_not_of('0', 17), std::string::npos);

  const std::string min = format_double_plain(5e-324);
  // 5e-324 has its digit in decimal place 324, hence 323 zeros after the point.
  EXPECT_EQ(min, "0." + std::string(323, '0') + "5");
}

}  // namespace
}  // namespace veltro::json
