#include "util/text.hpp"
#include "util/visible_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace veltro {
namespace {

TEST(HexValue, DigitsOfEitherCaseOnly) {
  struct Case {
    char c;
    int value;
  };
  const Case cases[] = {
      {'0', 0},   {'9', 9},   {'a', 10},  {'f', 15},  {'A', 10},  {'F', 15},
      // The neighbours of each range.
      {'/', -1},  {':', -1},  {'`', -1},  {'g', -1},  {'@', -1},  {'G', -1},
      {'x', -1},  {' ', -1},  {'\0', -1},
      // High bytes whose low seven bits are a digit or a letter.
      {'\xB0', -1}, {'\xC1', -1}, {'\xE6', -1},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_value(c.c), c.value) << static_cast<int>(c.c);
}

TEST(Utf8, StrictValidity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA4", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {std::string("a\0b", 3), true},
      {"\xC0\x80", false},          // overlong NUL
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xF0\x80\x80\xAF", false},  // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate half
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},  // stray continuation byte
      {"\xC3", false},  // cut short
      {"\xE2\x82", false},
      {"\xC3\x28", false},
      {"\xFF", false},
      // Across the eight-byte ASCII steps.
      {"abcdefghijklmnop", true},
      {"abcdefg\xC3\xA4", true},
      {"abcdefgh\xC3", false},
      {"abcdefgh\x80ijklmnop", false},
      {"abcdefghijklmno\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << debug_quote(c.bytes);
}

TEST(Utf8, LossyReplacesEachBadByte) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(lossy_utf8(c.bytes), c.text) << debug_quote(c.bytes);
}

TEST(Utf8, VisibleTextReplacesControlCharactersToo) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
      {std::string("a\0b", 3), "a" + r + "b"},
      {"zeile\neins\tzwei\r", "zeile" + r + "eins" + r + "zwei" + r},
      {"\x1B[31mrot\x7F", r + "[31mrot" + r},
      {"C1 \xC2\x85 \xC2\x9F nbsp \xC2\xA0", "C1 " + r + " " + r + " nbsp \xC2\xA0"},
      {"kaputt \xFF", "kaputt " + r},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_text(c.bytes), c.text) << debug_quote(c.bytes);
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Content-TYPE: A-Z [@`{] 09"), "content-type: a-z [@`{] 09");
  // Ä in UTF-8 and in Latin-1 stays as it is.
  EXPECT_EQ(ascii_lower("\xC3\x84\xC4"), "\xC3\x84\xC4");
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_lower('\xD1'), '\xD1');

  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Location", "location", true},
      {"CONTENT-LENGTH", "content-length", true},
      {"", "", true},
      {"a", "ab", false},
      {"ab", "a", false},
      // Bytes that a plain "| 0x20" would fold together.
      {"@", "`", false},
      {"[", "{", false},
      {"\xC4", "\xE4", false},          // Latin-1 Ä / ä
      {"\xC3\x84", "\xC3\xA4", false},  // UTF-8 Ä / ä
      {"\xC3\x84", "\xC3\x84", true},
      {"Stra\xC3\x9F" "E", "stra\xC3\x9F" "e", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_iequal(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii_iequal(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(TrimUnicodeSpace, BothEndsOnly) {
  EXPECT_EQ(trim_unicode_space(" \t\r\n a b \xE2\x80\xA8"), "a b");
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B"
                               "a"),
            "\xE2\x80\x8B"
            "a");  // zero-width space is no white space
  EXPECT_EQ(trim_unicode_space("\xC3\xA4"), "\xC3\xA4");
  EXPECT_EQ(trim_unicode_space("\x80 a \xA0"), "\x80 a \xA0");  // stray bytes stay
  EXPECT_EQ(trim_unicode_space("   "), "");
}

TEST(TrimUnicodeSpace, EveryWhiteSpaceAndNothingElse) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  const Case cases[] = {
      {"\xC2\x85" "a\xC2\xA0", "a"},                   // U+0085, U+00A0
      {"\xE1\x9A\x80" "a\xE2\x80\x80", "a"},           // U+1680, U+2000
      {"\xE2\x80\x8A" "a\xE2\x80\xA9", "a"},           // U+200A, U+2029
      {"\xE2\x80\xAF" "a\xE2\x81\x9F\xE3\x80\x80", "a"},  // U+202F, U+205F, U+3000
      {"\v\f" "a\x1C", "a\x1C"},                       // U+001C is no white space
      {"\xE2\x80\x8B" "a\xE2\x80\x8B", "\xE2\x80\x8B" "a\xE2\x80\x8B"},
      // Overlong forms of white space are no UTF-8 and stay.
      {"\xC0\xA0" "a\xC0\xA0", "\xC0\xA0" "a\xC0\xA0"},
      {"\xE0\x80\xA0" "a", "\xE0\x80\xA0" "a"},
      {"\xE0\x82\x85" "a", "\xE0\x82\x85" "a"},
      // A space's last bytes alone are none.
      {"a\x80\x80", "a\x80\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << debug_quote(c.text);
}

}  // namespace
}  // namespace veltro
