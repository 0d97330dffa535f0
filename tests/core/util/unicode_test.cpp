#include "util/unicode.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

TEST(UnicodeLower, FullLowerCasing) {
  EXPECT_EQ(unicode_lower("PNG"), "png");
  EXPECT_EQ(unicode_lower("ÄÖÜ"), "äöü");
  EXPECT_EQ(unicode_lower("İ"), "i\xCC\x87");  // one letter becomes two code points
  EXPECT_EQ(unicode_lower("ΟΔΟΣ"), "οδος");    // final sigma
  EXPECT_EQ(unicode_lower(""), "");
}

}  // namespace
}  // namespace veltro
