/*
 * Checks the helpers that read lists, optional booleans and single fields on top of Reader. Two
 * outcome functions run a text through read_document and flatten value, null or failure into one
 * string, so a table can hold success and error rows alike. The other tests call assign and
 * read_list directly, to look at the target field and at the item reader.
 */
#include "json/read_values.hpp"

#include <gtest/gtest.h>

namespace veltro::json {
namespace {

// What reading `text` whole gives: the values joined by "|", "null", or the error text.
std::string strings_outcome(std::string_view text) {
  auto result = read_document(text, read_strings);
  if (!result) return "error: " + result.error().text();
  std::string joined;
  // The separator goes in once joined holds text, so the items a, b, a give `a|b|a` and an empty
  // list gives an empty string.
  for (const auto& item : *result) joined += (joined.empty() ? "" : "|") + item;
  return joined;
}

std::string optional_bool_outcome(std::string_view text) {
  auto result = read_document(text, read_optional_bool);
  if (!result) return "error: " + result.error().text();
  // The result wraps an optional: the first dereference passes the error layer, the second reaches
  // the boolean. A JSON null is thus a success without a value.
  if (!*result) return "null";
  return **result ? "true" : "false";
}

TEST(ReadValues, StringListsStopAtTheFirstBadItem) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  const Case cases[] = {
      {R"([])", ""},
      {R"(["a", "b", "a"])", "a|b|a"},
      {R"(["a", 2, "c"])", "error: invalid type: integer `2`, expected a string at line 1 column 7"},
      {R"(null)", "error: invalid type: null, expected a sequence at line 1 column 4"},
      {R"({"a": "b"})", "error: invalid type: map, expected a sequence at line 1 column 0"},
      {R"(["a",])", "error: trailing comma at line 1 column 6"},
      {R"(["a")", "error: EOF while parsing a list at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(strings_outcome(c.text), c.expected) << c.text;
}

TEST(ReadValues, OptionalBooleanTakesNullAsAbsent) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "true"},
      {"false", "false"},
      {R"("true")", R"(error: invalid type: string "true", expected a boolean at line 1 column 6)"},
      {"0", "error: invalid type: integer `0`, expected a boolean at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(optional_bool_outcome(c.text), c.expected) << c.text;
}

TEST(ReadValues, AssignLeavesTheFieldAsItWasOnError) {
  std::string field = "before";
  Reader good(R"("after")");
  ASSERT_TRUE(assign(good.read_string(), field));
  EXPECT_EQ(field, "after");

  // A number where a string is due makes the read fail; the field must then still hold `after`
  // from the first call, not an empty or half-read string.
  Reader bad("7");
  auto failed = assign(bad.read_string(), field);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "invalid type: integer `7`, expected a string");
  EXPECT_EQ(field, "after");
}

TEST(ReadValues, ListItemsComeFromTheGivenReader) {
  // 300 does not fit the 0 to 255 of read_u8, so the item reader's own error ends the list, at
  // column 10 where the number ends.
  auto result = read_document("[1, 2, 300]", [](Reader& r) {
    return read_list<std::uint8_t>(r, [](Reader& item) { return item.read_u8(); });
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "invalid value: integer `300`, expected u8 at line 1 column 10");
}

}  // namespace
}  // namespace veltro::json
