/*
 * Tests random ids by their shape and the formatting of 16 given bytes by exact text. The fixed
 * inputs show which bits are overwritten, which random ids can't.
 */
#include "util/id.hpp"

#include <set>

#include <gtest/gtest.h>

namespace veltro {
namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

TEST(NewId, ShapeOfVersionFourUuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_id();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t k = 0; k < id.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(id[k], '-') << id;
      } else {
        EXPECT_TRUE(is_lower_hex(id[k])) << id;
      }
    }
    // Index 14 starts the third group and holds the version; index 19 starts the fourth, where the
    // two variant bits leave only 8, 9, a or b.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(FormatUuidV4, SetsVersionAndVariantBitsOnly) {
  std::array<unsigned char, 16> ones{};
  ones.fill(0xFF);
  EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
  const std::array<unsigned char, 16> counting = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                  0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  // Byte 6 changes from 0x66 to 0x46. Byte 8 stays 0x88, because its top bits are already 10.
  EXPECT_EQ(format_uuid_v4(counting), "00112233-4455-4677-8899-aabbccddeeff");
}

}  // namespace
}  // namespace veltro
