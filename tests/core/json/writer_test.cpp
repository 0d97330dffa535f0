/*
 * These tests compare the writer's output with exact text, so a change in spacing, escaping or
 * number form fails them. Writer calls chain, and the text is read through text() or moved out
 * through take() once the outermost container is closed. The dump() cases send a nlohmann tree
 * through the same layout rules and expect the same result as hand-written calls.
 */
#include "json/writer.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace veltro::json {
namespace {

using namespace std::string_literals;

TEST(JsonWriterEscape, EscapesOnlyQuotesBackslashesAndControls) {
  const struct {
    // A std::string, not a char pointer, so that the case "a\0b"s keeps its length of 3; a pointer
    // would end at the zero byte and the control character would never be tested.
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"x\x01\x1fy"s, R"("x\u0001\u001fy")"},
      {"a\0b"s, R"("a\u0000b")"},
      {"\x7f", "\"\x7f\""},
      {"Grüße € 😀", "\"Grüße € 😀\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_escaped(out, c.in);
    EXPECT_EQ(out, c.out) << c.out;
  }
}

// {"a": 1, "b": [1, 2], "c": {}, "d": []} written both ways.
std::string write_sample(Style style) {
  Writer w(style);
  w.begin_object().member("a", std::uint32_t{1}).key("b").begin_array();
  w.number(std::uint64_t{1}).number(std::uint64_t{2}).end_array();
  w.key("c").begin_object().end_object();
  w.key("d").begin_array().end_array();
  w.end_object();
  return w.take();
}

TEST(JsonWriterLayout, CompactAndPretty) {
  EXPECT_EQ(write_sample(Style::Compact), R"({"a":1,"b":[1,2],"c":{},"d":[]})");
  EXPECT_EQ(write_sample(Style::Pretty),
            "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": {},\n  \"d\": []\n}");
}

TEST(JsonWriterLayout, PrettyNestsObjectsInArrays) {
  Writer w(Style::Pretty);
  w.begin_array().begin_object().member("k", "v").end_object().string("s").end_array();
  EXPECT_EQ(w.text(), "[\n  {\n    \"k\": \"v\"\n  },\n  \"s\"\n]");
}

TEST(JsonWriterValues, ScalarsAndNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Writer w;
  w.begin_array();
  // number() keeps a double recognisable as one, so 1.0 gives "1.0", while number_plain() turns
  // 24.0 into "24" and 1.5e-7 into "0.00000015" without an exponent. JSON has no NaN or infinity,
  // so these become null.
  w.number(1.0).number(0.5).number(1e16).number(nan).number(-std::numeric_limits<double>::infinity());
  w.number_plain(24.0).number_plain(1.5e-7).number_plain(nan);
  w.number(std::int32_t{-5}).number(std::uint8_t{255}).number(std::numeric_limits<std::uint64_t>::max());
  w.number(std::numeric_limits<std::int64_t>::min()).boolean(true).boolean(false).null();
  w.end_array();
  EXPECT_EQ(w.text(),
            "[1.0,0.5,1e16,null,null,24,0.00000015,null,-5,255,18446744073709551615,"
            "-9223372036854775808,true,false,null]");
}

TEST(JsonWriterValues, RawTextInCompactWriter) {
  Writer w;
  w.begin_object().key("nested").raw(R"({"x":1})").member("n", std::int64_t{2}).end_object();
  EXPECT_EQ(w.text(), R"({"nested":{"x":1},"n":2})");
}

TEST(JsonWriterTree, WritesTypesAndKeyOrder) {
  nlohmann::json tree = nlohmann::json::object();
  // Keys go in as b, a, ä, Z and must come out as Z, a, b, ä.
  tree["b"] = nlohmann::json::array({std::uint64_t{1}, std::int64_t{-2}, 2.5, 3.0, nullptr, "x\n"});
  tree["a"] = nlohmann::json::object();
  tree["\xc3\xa4"] = true;  // after every ASCII key in byte order
  // Binary has no JSON form and is written as null, like the discarded value below.
  tree["Z"] = nlohmann::json::binary({1, 2});
  EXPECT_EQ(dump(tree), R"({"Z":null,"a":{},"b":[1,-2,2.5,3.0,null,"x\n"],"ä":true})");
  EXPECT_EQ(dump(tree, Style::Pretty),
            "{\n  \"Z\": null,\n  \"a\": {},\n  \"b\": [\n    1,\n    -2,\n    2.5,\n    3.0,\n    null,\n"
            "    \"x\\n\"\n  ],\n  \"ä\": true\n}");

  Writer w(Style::Pretty);  // a tree inside a record keeps the writer's indent
  w.begin_object().member("tree", nlohmann::json::array({1})).end_object();
  EXPECT_EQ(w.text(), "{\n  \"tree\": [\n    1\n  ]\n}");
  EXPECT_EQ(dump(nlohmann::json(nlohmann::json::value_t::discarded)), "null");
}

}  // namespace
}  // namespace veltro::json
