/*
 * Feeds one table of inputs to both percent decoders and compares the whole result, value or
 * error, for each. Both columns agree for well-formed text, broken escapes and NUL bytes. They
 * part only in the last group, where the decoded bytes are no valid UTF-8: the byte decoder still
 * returns them, the text decoder answers InvalidUtf8.
 */
#include "util/percent.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "util/text.hpp"

namespace veltro {
namespace {

using Result = tl::expected<std::string, PercentDecodeError>;
using E = PercentDecodeError;

struct DecodeCase {
  // A std::string rather than a C string, so a row can carry a raw NUL with an explicit length.
  std::string input;
  Result bytes;  // percent_decode_bytes
  Result text;   // percent_decode_text
};

Result ok(std::string value) { return Result(std::move(value)); }
Result fail(E error) { return tl::unexpected(error); }

TEST(PercentDecode, BytesAndText) {
  // Row "%C3%zz" fixes the precedence: the text decoder reports the broken escape, although the
  // \xC3 before it is no UTF-8 either. In "%2541" the "%25" yields "%" and the "41" after it is
  // copied as plain text, giving "%41".
  const DecodeCase cases[] = {
      {"", ok(""), ok("")},
      {"plain", ok("plain"), ok("plain")},
      {"a+b%20c", ok("a+b c"), ok("a+b c")},
      {"%41%61%4a%4A", ok("AaJJ"), ok("AaJJ")},
      {"%2f%2F", ok("//"), ok("//")},
      {"%25", ok("%"), ok("%")},
      {"%2541", ok("%41"), ok("%41")},  // decoded once only
      {"%C3%A4", ok("\xC3\xA4"), ok("\xC3\xA4")},
      {"%C3\xA4", ok("\xC3\xA4"), ok("\xC3\xA4")},  // escaped and raw halves
      // Broken escapes: too short, or not two hex digits.
      {"%", fail(E::TruncatedEscape), fail(E::TruncatedEscape)},
      {"%4", fail(E::TruncatedEscape), fail(E::TruncatedEscape)},
      {"abc%4", fail(E::TruncatedEscape), fail(E::TruncatedEscape)},
      {"%zz", fail(E::BadEscape), fail(E::BadEscape)},
      {"%4g", fail(E::BadEscape), fail(E::BadEscape)},
      {"%g4", fail(E::BadEscape), fail(E::BadEscape)},
      {"%%41", fail(E::BadEscape), fail(E::BadEscape)},
      {"%+1", fail(E::BadEscape), fail(E::BadEscape)},
      {"%-1", fail(E::BadEscape), fail(E::BadEscape)},
      {"% 1", fail(E::BadEscape), fail(E::BadEscape)},
      {"%C3%zz", fail(E::BadEscape), fail(E::BadEscape)},
      // NUL, escaped or raw.
      {"%00", fail(E::NulByte), fail(E::NulByte)},
      {"a%00b", fail(E::NulByte), fail(E::NulByte)},
      {std::string("a\0b", 3), fail(E::NulByte), fail(E::NulByte)},
      // Bytes that are no UTF-8 pass as bytes only.
      {"%FF", ok("\xFF"), fail(E::InvalidUtf8)},
      {"%C3", ok("\xC3"), fail(E::InvalidUtf8)},
      {"%C3%28", ok("\xC3("), fail(E::InvalidUtf8)},
      {"%C0%80", ok("\xC0\x80"), fail(E::InvalidUtf8)},  // overlong NUL
      {"%C0%AF", ok("\xC0\xAF"), fail(E::InvalidUtf8)},  // overlong "/"
      {"%E0%80%AF", ok("\xE0\x80\xAF"), fail(E::InvalidUtf8)},
      {"%ED%A0%80", ok("\xED\xA0\x80"), fail(E::InvalidUtf8)},        // surrogate half
      {"%F4%90%80%80", ok("\xF4\x90\x80\x80"), fail(E::InvalidUtf8)},  // above U+10FFFF
      {"\xFF", ok("\xFF"), fail(E::InvalidUtf8)},
  };
  for (const DecodeCase& c : cases) {
    // Inputs hold NUL and non-UTF-8 bytes, so the trace names the row in quoted form.
    SCOPED_TRACE(debug_quote(c.input));
    EXPECT_EQ(percent_decode_bytes(c.input), c.bytes);
    EXPECT_EQ(percent_decode_text(c.input), c.text);
  }
}

}  // namespace
}  // namespace veltro
