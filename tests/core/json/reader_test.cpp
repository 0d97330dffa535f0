/*
 * Pins how Reader turns JSON text into values, and the exact wording and position of what it
 * rejects. Small outcome helpers run a text through reading, skipping or the generic tree and
 * reduce the result to `ok` or the error text, which tables of cases then compare. Item and
 * read_item play a typical record reader, driving begin_object, next_key, Fields::take, a value
 * read and Fields::require in that order; later tests reuse them for nesting, error texts and a
 * round trip through Writer. Positions are pinned too, so moving a check inside the reader can
 * shift expected columns.
 */
#include "json/reader.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace veltro::json {
namespace {

using namespace std::string_literals;

// The error text of reading `text` whole, or "ok".
template <class F>
std::string outcome(std::string_view text, F&& read_fn) {
  // read_document also rejects text left over after the value, so `ok` means that the whole input
  // was consumed. The value itself is dropped.
  auto result = read_document(text, std::forward<F>(read_fn));
  return result ? "ok" : result.error().text();
}

// Same reduction for parse_value, which builds the generic tree and so reads and converts strings
// and numbers that skipping merely scans.
std::string parse_outcome(std::string_view text) {
  auto result = parse_value(text);
  return result ? "ok" : result.error().text();
}

std::string skip_outcome(std::string_view text) {
  return outcome(text, [](Reader& r) { return r.skip_value(); });
}

// Builds depth openers followed by depth closers: nested(2, '[', ']') is `[[]]`. The innermost
// container is empty, which suits arrays but not objects with members.
std::string nested(std::size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

// --- Syntax ------------------------------------------------------------------

struct SyntaxCase {
  // An owned string, because some rows are put together at run time, such as a 1 followed by 400
  // zeros.
  std::string text;
  // The full text with its position, or `ok` in tables that also hold accepted input.
  const char* error;
};

// Columns count bytes from 1. A wrong byte is reported at its own column: in `{"a" 1}` the 1 is
// byte 6. At the end of input the column is that of the last byte read, so empty text gives column
// 0.
TEST(JsonReaderSyntax, MessagesAndPositions) {
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\)", "EOF while parsing a string at line 1 column 2"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"nulL", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"[}", "expected value at line 1 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 7"},
      {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},         // overlong '/'
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},     // encoded surrogate
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      // Long runs are scanned in blocks; what stops a block must still be found.
      {"\"0123456789abcdef\x01 0123456789abcdef\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18"},
      {"\"0123456789abcdef\xff 0123456789abcdef\"", "invalid unicode code point at line 1 column 36"},
      {"\"0123456789abcdef\\q 0123456789abcdef\"", "invalid escape at line 1 column 19"},
      {"\"0123456789abcdef\" 0123456789abcdef\"", "trailing characters at line 1 column 20"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({,})", "key must be a string at line 1 column 2"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\ud800)", "EOF while parsing a string at line 1 column 7"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {R"({"a":1}x)", "trailing characters at line 1 column 8"},
      // Lines count line feeds; the column restarts after each.
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[1,\n]", "trailing comma at line 2 column 1"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\r\n\r\n  x", "expected value at line 3 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_outcome(c.text), c.error) << c.text;
}

// Numbers just past the 64-bit ranges and an exponent that underflows are still valid JSON;
// NumberClassesAndDoubles shows that such values turn into doubles. Compare 1e400 above, which has
// no finite double and is refused.
TEST(JsonReaderSyntax, AcceptsWellFormedText) {
  const char* cases[] = {
      " \t\r\n{ \"a\" : [ 1 , -0 , 2.5e-3 , 1E2 , true , false , null , \"\" ] } \n",
      R"("\"\\\/\b\f\n\r\t\u00e4\ud83d\ude00")",
      "[[],{},[[]],{\"\":{}}]",
      "18446744073709551616",
      "-9223372036854775809",
      "1e-400",
  };
  for (const char* c : cases) EXPECT_EQ(parse_outcome(c), "ok") << c;
}

TEST(JsonReaderStrings, EscapesDecodeToUtf8) {
  // The raw literal hands the backslashes to the reader untouched, so the decoding is done by the
  // code under test and not by the C++ compiler.
  auto v = parse_value(R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e4\u20ac", "\ud83d\ude00", "\u0000"])");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)[0], "\"\\/\b\f\n\r\t");
  // One character for each UTF-8 length from one to three bytes; the surrogate pair on the next
  // line must join into a single four-byte character.
  EXPECT_EQ((*v)[1], "A\xc3\xa4\xe2\x82\xac");
  EXPECT_EQ((*v)[2], "\xf0\x9f\x98\x80");
  // The s suffix keeps the length of 1. As a plain C string the expected text would end at its NUL
  // and compare as empty.
  EXPECT_EQ((*v)[3], "\0"s);
  // Ten plain characters stand between the escapes, so the decoder has to switch between copying
  // runs and decoding several times without losing or doubling a byte.
  auto long_run = parse_value(R"("0123456789\"0123456789\\0123456789\u00e40123456789")");
  ASSERT_TRUE(long_run);
  // The literal is split because a C++ hex escape takes in every hex digit that follows: \xa4
  // joined to 0123 would be read as one oversized escape.
  EXPECT_EQ(*long_run, "0123456789\"0123456789\\0123456789\xc3\xa4" "0123456789");
  // Unescaped UTF-8 must pass through byte for byte. The letter e is written as \x65 since a bare
  // e after \x9f would count as another hex digit.
  auto raw = parse_value("\"Gr\xc3\xbc\xc3\x9f\x65 \xf0\x9f\x98\x80\"");
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, "Gr\xc3\xbc\xc3\x9f\x65 \xf0\x9f\x98\x80");
}

// Skipped values are scanned leniently: code points go unchecked, and the
// byte after a comma is simply no value.
TEST(JsonReaderSkip, MessagesDifferFromReading) {
  // Set these beside the table for reading. A number cut short, such as `1.`, is an invalid number
  // at its last byte and not an end of input, and 1e400 passes because no double is made from it.
  // Lone surrogates and bad UTF-8 pass too, while unknown escapes and raw control characters are
  // still refused.
  const SyntaxCase cases[] = {
      {R"([1,{"a":[null,true,"x"]},-2.5e+3,"\u00e4\n"])", "ok"},
      {"[1e400]", "ok"},
      {"[\"\\udc00\", \"\\ud800x\", \"\xff\"]", "ok"},
      {"[1,]", "expected value at line 1 column 4"},
      {R"({"a":1,})", "key must be a string at line 1 column 8"},
      {"-", "invalid number at line 1 column 1"},
      {"1.", "invalid number at line 1 column 2"},
      {"1e", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b"})", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[[1]", "EOF while parsing a list at line 1 column 4"},
      {R"({"a":{})", "EOF while parsing an object at line 1 column 7"},
      {"[}", "expected value at line 1 column 2"},
      {"[nul]", "expected ident at line 1 column 5"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
      {"\"a\x1f\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"[] x", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(skip_outcome(c.text), c.error) << c.text;
}

// A skip that called itself for each level could exhaust the call stack here, so a change to
// skip_value has to keep its nesting state off that stack.
TEST(JsonReaderSkip, HasNoDepthLimit) {
  constexpr std::size_t kDepth = 1'000'000;
  EXPECT_EQ(skip_outcome(nested(kDepth, '[', ']')), "ok");
  // Without closers the scan runs out of input inside the innermost array, so the column equals
  // the number of openers.
  EXPECT_EQ(skip_outcome(std::string(kDepth, '[')),
            "EOF while parsing a list at line 1 column " + std::to_string(kDepth));

  std::string objects;
  // Objects must remember their kind at each level as well. Every prefix opens one more object,
  // and the innermost value is the number 1.
  for (std::size_t i = 0; i < kDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kDepth, '}');
  EXPECT_EQ(skip_outcome(objects), "ok");
}

// --- Records -----------------------------------------------------------------

struct Item {
  std::string id;
  std::uint32_t count = 0;
  // Stays empty both when the key is absent and when its value is null.
  std::optional<std::string> note;
  // Holds the position in kKinds and not the name: `3d` is stored as 2.
  std::size_t kind = 0;
  std::vector<std::string> tags;
  // Not required by read_item, so 0.0 remains when the key is absent.
  double ratio = 0.0;
  // Lets tests compare whole records. The doubles are compared exactly, so a round trip may not
  // lose a bit that changes the value.
  bool operator==(const Item&) const = default;
};

// The order matters twice: it decides the index that read_variant returns, and it is the order in
// which the error text lists the names.
const std::vector<std::string_view> kKinds = {"raster", "vector", "3d"};

// Reads one object key by key. Each step returns early on failure, so the first error in the text
// is the one reported and the half-filled item is dropped.
ReadResult<Item> read_item(Reader& rd) {
  // The name passed here is what the error says was expected when the value is no object.
  if (auto r = rd.begin_object("struct Item"); !r) return read_fail(r.error());
  // The position of a name in this list is its case number in the switch, its number in the call
  // to require, and its rank when several fields are missing. Reordering it means changing all
  // three.
  Fields fields{"id", "count", "note", "kind", "tags", "ratio"};
  Item item;
  while (true) {
    // Two layers: a failed result is a syntax error, while a success without a key means the
    // closing brace was reached.
    auto key = rd.next_key();
    if (!key) return read_fail(key.error());
    if (!*key) break;
    // Runs before the value is read, so a repeated key is refused at the key and its second value
    // is not looked at. Unknown keys come back as a success without an index.
    auto index = fields.take(rd, **key);
    if (!index) return read_fail(index.error());
    // Starts out as success; the branches for a null note and for the tags leave it untouched and
    // rely on that.
    ReadResult<void> step;
    // 99 lies outside the declared indexes, so an unknown key lands in the default branch.
    switch (index->value_or(99)) {
      // map runs its function on success alone; on failure the error passes into step and the
      // field keeps its value.
      case 0: step = rd.read_string().map([&](std::string s) { item.id = std::move(s); }); break;
      case 1: step = rd.read_u32().map([&](std::uint32_t n) { item.count = n; }); break;
      case 2: {
        // A null is consumed here. With any other value take_null reports false and leaves the
        // value in place, so read_string can read it next.
        auto null = rd.take_null();
        if (!null) return read_fail(null.error());
        if (!*null) step = rd.read_string().map([&](std::string s) { item.note = std::move(s); });
        break;
      }
      case 3: step = rd.read_variant(kKinds).map([&](std::size_t k) { item.kind = k; }); break;
      case 4: {
        if (auto r = rd.begin_array(); !r) return read_fail(r.error());
        while (true) {
          // Has to be asked before each element: it deals with the comma and, at the closing
          // bracket, answers false. A failure here is a syntax error between elements.
          auto more = rd.has_next();
          if (!more) return read_fail(more.error());
          if (!*more) break;
          auto tag = rd.read_string();
          if (!tag) return read_fail(tag.error());
          item.tags.push_back(std::move(*tag));
        }
        break;
      }
      case 5: step = rd.read_f64().map([&](double d) { item.ratio = d; }); break;
      // The value of an unknown key must still be consumed, or the next call for a key would start
      // in the middle of it.
      default: step = rd.skip_value();
    }
    if (!step) return read_fail(step.error());
  }
  // Checked after the closing brace, since keys may come in any order; a missing field is
  // therefore reported at that brace. Indexes 2 and 5, note and ratio, are left out and so are
  // optional.
  if (auto r = fields.require(rd, {0, 1, 3, 4}); !r) return read_fail(r.error());
  return item;
}

std::string item_outcome(std::string_view text) { return outcome(text, read_item); }

TEST(JsonReaderRecord, ReadsFieldsAndSkipsUnknownKeys) {
  auto item = read_document(
      R"({"x":{"deep":[1,{"y":null}]},"tags":["a","b"],"kind":"3d","count":7,"id":"i","x":1,"Note":5})", read_item);
  ASSERT_TRUE(item) << item.error().text();
  // The unknown key x appears twice without an error, as duplicates matter for declared names
  // only. `Note` differs in case from `note` and is skipped too, so note stays empty although its
  // value is a number.
  EXPECT_EQ(*item, (Item{"i", 7, std::nullopt, 2, {"a", "b"}, 0.0}));

  auto with_note = read_document(R"({"id":"i","count":0,"kind":"raster","tags":[],"note":"n","ratio":2})", read_item);
  ASSERT_TRUE(with_note) << with_note.error().text();
  EXPECT_EQ(with_note->note, "n");
  // The text holds the integer 2; read_f64 accepts integers and widens them.
  EXPECT_EQ(with_note->ratio, 2.0);
}

TEST(JsonReaderRecord, FieldFailures) {
  // A scalar of the wrong type is consumed before it is reported, so null after `{"tags":` gives
  // column 12, its last letter. An array or object is reported from before its opener, so `{}` in
  // the same place gives column 8. In the duplicate rows the second `"id"` ends at byte 14, and a
  // blank before its colon moves the report to 15.
  const SyntaxCase cases[] = {
      // The first required field missing in declared order, at the closing brace.
      {R"({"id":"a"})", "missing field `count` at line 1 column 10"},
      {R"({"kind":"3d","tags":[]})", "missing field `id` at line 1 column 23"},
      {"{\n  \"id\": \"a\",\n  \"Count\": 1\n}", "missing field `count` at line 4 column 1"},
      // A repeated key: where the reader stood before its ':'.
      {R"({"id":"a","id":"a"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a","id" :"b"})", "duplicate field `id` at line 1 column 15"},
      {R"({"note":null,"note":"x"})", "duplicate field `note` at line 1 column 19"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"({"count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"({"count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 12"},
      {R"({"tags":null})", "invalid type: null, expected a sequence at line 1 column 12"},
      {R"({"tags":{}})", "invalid type: map, expected a sequence at line 1 column 8"},
      {R"({"tags":[1]})", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"({"kind":"Raster"})", "unknown variant `Raster`, expected one of `raster`, `vector`, `3d` at line 1 column 16"},
      {R"({"kind":3})", "expected value at line 1 column 9"},
      {R"({"note":nul})", "expected ident at line 1 column 12"},
      {R"("item")", "invalid type: string \"item\", expected struct Item at line 1 column 6"},
      {R"([{"id":"a"}])", "invalid type: sequence, expected struct Item at line 1 column 0"},
      {R"({"x":[1,]})", "expected value at line 1 column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(item_outcome(c.text), c.error) << c.text;
}

TEST(JsonReaderRecord, RequireUsesDeclaredOrder) {
  Reader rd("{}");
  ASSERT_TRUE(rd.begin_object("struct R"));
  // The object has to be read to its end first; this call consumes the brace, which puts the
  // reader at column 2 for the message below.
  ASSERT_EQ(rd.next_key().value(), std::nullopt);
  Fields fields{"id", "name", "vendor"};
  // The indexes are passed as 2, 1, yet `name` is reported: the declared order decides, not the
  // order of the argument.
  EXPECT_EQ(fields.require(rd, {2, 1}).error().text(), "missing field `name` at line 1 column 2");
  EXPECT_EQ(fields.require_all(rd).error().message, "missing field `id`");
  // With nothing required the check passes, even though no field was taken.
  EXPECT_TRUE(fields.require(rd, {}));
}

TEST(JsonReaderRecord, MarkAndResetReadAnObjectTwice) {
  const std::string text = R"({"a":[1,2],"kind":"vector","id":"x","count":1,"tags":[]})";
  Reader rd(text);
  // Taken before the opening brace, so that read_item can enter the object again from its start.
  const auto start = rd.mark();
  // First pass: look for the tag only, then stop in the middle of the object.
  std::optional<std::size_t> kind;
  ASSERT_TRUE(rd.begin_object("struct Item"));
  while (!kind) {
    auto key = rd.next_key();
    // Also stops the loop if the object ends without a kind, as the inner optional is then empty.
    ASSERT_TRUE(key && *key);
    if (**key == "kind") {
      // Here `kind` is the second key: `a` has been skipped, and the loop ends with three members
      // still unread.
      kind = rd.read_variant(kKinds).value();
    } else {
      ASSERT_TRUE(rd.skip_value());
    }
  }
  // The first pass left the object open. After the reset the second pass must neither fail on the
  // depth nor report a field as seen before.
  rd.reset(start);
  auto item = read_item(rd);
  ASSERT_TRUE(item) << item.error().text();
  EXPECT_EQ(item->kind, *kind);
  // The full second pass has consumed the closing brace, so nothing but the end of the text may
  // remain.
  EXPECT_TRUE(rd.finish());
}

TEST(JsonReaderRecord, RoundTripThroughTheWriter) {
  // Picked to strain both sides: quotes, a line feed, a control character and a backslash to
  // escape, the largest u32, an empty string, multi-byte characters, and 0.1, which has no exact
  // binary form.
  const Item original{"täst \"1\"\n", 4294967295u, "\x01\\", 1, {"", "ü", "😀"}, 0.1};
  // The blanks and line breaks of the pretty style must make no difference to what is read back.
  for (Style style : {Style::Compact, Style::Pretty}) {
    Writer w(style);
    w.begin_object().member("id", original.id).member("count", original.count);
    // Writes the name for the index 1 held in original.kind; the two have to be changed together.
    w.member("note", *original.note).member("kind", "vector").key("tags").begin_array();
    for (const auto& t : original.tags) w.string(t);
    w.end_array().member("ratio", original.ratio).end_object();
    // Reading goes through read_item, so keys, list and required fields are checked along with the
    // escaping.
    auto back = read_document(w.text(), read_item);
    ASSERT_TRUE(back) << back.error().text() << "\n" << w.text();
    EXPECT_EQ(*back, original);
  }
}

// --- Scalars -------------------------------------------------------------------

using ReadFn = std::function<std::string(Reader&)>;

struct ScalarCase {
  // Names the row in a failure message, where the text alone may be hard to tell apart.
  const char* label;
  std::string text;
  ReadFn read;
  std::string expected;
};

// Reads with the named reader and its default expectation text; the value as
// text, or the error text.
ReadFn with_defaults(const char* which) {
  // Copied into a string that the lambda then owns, so the returned function does not depend on
  // the caller's pointer.
  const std::string w = which;
  return [w](Reader& r) -> std::string {
    // Takes a result of any of the read types and gives a string: the read error, else the error
    // of finish, else the value. Checking finish means that a value followed by other text does
    // not pass.
    auto text_of = [&r](auto v) -> std::string {
      if (!v) return v.error().text();
      if (auto end = r.finish(); !end) return end.error().text();
      // Has to be decided at compile time, because std::to_string has no overload for strings and
      // the last branch would not compile. bool gets its own branch, as to_string would print 1 or
      // 0.
      if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, std::string>) {
        return *v;
      } else if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, bool>) {
        return *v ? "true" : "false";
      } else {
        // An 8-bit value is promoted to int here and prints as a number, 255, not as a character.
        return std::to_string(*v);
      }
    };
    if (w == "u64") return text_of(r.read_u64());
    if (w == "u32") return text_of(r.read_u32());
    if (w == "u16") return text_of(r.read_u16());
    if (w == "u8") return text_of(r.read_u8());
    if (w == "i64") return text_of(r.read_i64());
    if (w == "i32") return text_of(r.read_i32());
    if (w == "string") return text_of(r.read_string());
    if (w == "bool") return text_of(r.read_bool());
    // begin_array carries no value, while text_of dereferences its argument; mapping to a string
    // fills that gap. The rows that use it expect a failure.
    if (w == "array") return text_of(r.begin_array().map([] { return std::string("["); }));
    // Every other name is taken as the expectation text of begin_object, such as `struct Item`. A
    // misspelt reader name would end up here as well.
    return text_of(r.begin_object(w).map([] { return std::string("{"); }));
  };
}

TEST(JsonReaderScalars, InvalidTypesNameWhatWasFound) {
  const ScalarCase cases[] = {
      {"null", "null", with_defaults("u64"), "invalid type: null, expected u64 at line 1 column 4"},
      {"true", " true", with_defaults("u64"), "invalid type: boolean `true`, expected u64 at line 1 column 5"},
      {"false", "false", with_defaults("string"),
       "invalid type: boolean `false`, expected a string at line 1 column 5"},
      {"integer", "5", with_defaults("string"), "invalid type: integer `5`, expected a string at line 1 column 1"},
      {"negative", "-5", with_defaults("string"), "invalid type: integer `-5`, expected a string at line 1 column 2"},
      {"float", "1.0", with_defaults("u64"), "invalid type: floating point `1.0`, expected u64 at line 1 column 3"},
      {"float exponent", "1e20", with_defaults("u64"),
       "invalid type: floating point `1e20`, expected u64 at line 1 column 4"},
      {"negative zero", "-0", with_defaults("u64"),
       "invalid type: floating point `-0.0`, expected u64 at line 1 column 2"},
      {"string", R"("abc")", with_defaults("u64"), "invalid type: string \"abc\", expected u64 at line 1 column 5"},
      {"escaped string", R"("a\"b\\c\n\t\r\u0000\u001f\u007fä")", with_defaults("u64"),
       R"(invalid type: string "a\"b\\c\n\t\r\0\u{1f}\u{7f}ä", expected u64 at line 1 column 35)"},
      {"sequence", " [1]", with_defaults("u64"), "invalid type: sequence, expected u64 at line 1 column 1"},
      {"map", "{}", with_defaults("u64"), "invalid type: map, expected u64 at line 1 column 0"},
      {"bool from integer", "1", with_defaults("bool"),
       "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {"array from null", "null", with_defaults("array"),
       "invalid type: null, expected a sequence at line 1 column 4"},
      {"struct from string", R"("x")", with_defaults("struct Item"),
       "invalid type: string \"x\", expected struct Item at line 1 column 3"},
      {"no value", "x", with_defaults("u64"), "expected value at line 1 column 1"},
      {"broken literal", "nul", with_defaults("u64"), "EOF while parsing a value at line 1 column 3"},
      {"broken string", "\"a\x02\"", with_defaults("u64"),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"end", "", with_defaults("string"), "EOF while parsing a value at line 1 column 0"},
      {"bool", " false ", with_defaults("bool"), "false"},
  };
  for (const auto& c : cases) {
    // A fresh reader per row, since a read moves it forward and a failure could leave it anywhere.
    Reader rd(c.text);
    EXPECT_EQ(c.read(rd), c.expected) << c.label;
  }
}

TEST(JsonReaderScalars, IntegerRanges) {
  // Two different errors lie past the limits. An integer that fits 64 bits but not the target is
  // an invalid value: 9223372036854775808 is too big for i64 yet fits u64. One that fits neither
  // 64-bit type has already become a double, so it is an invalid type, as with
  // 18446744073709551616. The exponent in 1e0 makes it a float although its value is whole.
  const ScalarCase cases[] = {
      {"u64 max", "18446744073709551615", with_defaults("u64"), "18446744073709551615"},
      {"u64 above", "18446744073709551616", with_defaults("u64"),
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20"},
      {"u64 negative", "-1", with_defaults("u64"), "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {"u32 max", "4294967295", with_defaults("u32"), "4294967295"},
      {"u32 above", "4294967296", with_defaults("u32"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"u16 above", "65536", with_defaults("u16"), "invalid value: integer `65536`, expected u16 at line 1 column 5"},
      {"u8 max", "255", with_defaults("u8"), "255"},
      {"u8 above", "256", with_defaults("u8"), "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {"u8 exponent", "1e0", with_defaults("u8"), "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
      {"i32 min", "-2147483648", with_defaults("i32"), "-2147483648"},
      {"i32 below", "-2147483649", with_defaults("i32"),
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
      {"i32 above", "2147483648", with_defaults("i32"),
       "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {"i64 min", "-9223372036854775808", with_defaults("i64"), "-9223372036854775808"},
      {"i64 above", "9223372036854775808", with_defaults("i64"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"i64 below", "-9223372036854775809", with_defaults("i64"),
       "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20"},
  };
  for (const auto& c : cases) {
    Reader rd(c.text);
    EXPECT_EQ(c.read(rd), c.expected) << c.label;
  }
}

TEST(JsonReaderScalars, NumberClassesAndDoubles) {
  // The type follows from the spelling and the range, not from the value: 1E2 is a float though it
  // equals 100. `-0` is a float because an integer zero would lose its sign.
  const struct {
    const char* text;
    Number::Type type;
    double value;
  } cases[] = {
      {"0", Number::Type::Unsigned, 0.0},
      {"18446744073709551615", Number::Type::Unsigned, 18446744073709551615.0},
      {"-1", Number::Type::Signed, -1.0},
      {"-9223372036854775808", Number::Type::Signed, -9223372036854775808.0},
      {"-0", Number::Type::Float, -0.0},
      {"1.0", Number::Type::Float, 1.0},
      {"18446744073709551616", Number::Type::Float, 18446744073709551616.0},
      {"0.1", Number::Type::Float, 0.1},
      {"2.2250738585072011e-308", Number::Type::Float, 2.2250738585072011e-308},
      {"1.7976931348623157e308", Number::Type::Float, 1.7976931348623157e308},
      {"5e-324", Number::Type::Float, 5e-324},
      {"1E2", Number::Type::Float, 100.0},
      {"1e-400", Number::Type::Float, 0.0},
      {"-1e-400", Number::Type::Float, -0.0},
  };
  for (const auto& c : cases) {
    Reader rd(c.text);
    auto n = rd.read_number();
    ASSERT_TRUE(n) << c.text << ": " << n.error().text();
    EXPECT_EQ(n->type, c.type) << c.text;
    // read_number has consumed the text, so read_f64 needs a reader of its own.
    Reader again(c.text);
    auto d = again.read_f64();
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(*d, c.value) << c.text;
    // -0.0 compares equal to 0.0, so the sign needs a check of its own; without it the rows for -0
    // and -1e-400 would pass with a lost sign.
    EXPECT_EQ(std::signbit(*d), std::signbit(c.value)) << c.text;
  }
  Reader rd("-1");
  // A Signed number carries its value in the member i.
  EXPECT_EQ(rd.read_number()->i, -1);
}

TEST(JsonReaderScalars, Variants) {
  // The end of the error message depends on how many names the list holds: none, one, two joined
  // by `or`, or more after `one of`. There is one list for each form.
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> one = {"a"};
  const std::vector<std::string_view> two = {"a", "b"};
  const std::vector<std::string_view> many = {"a", "b", "c"};
  const struct {
    std::string text;
    // A pointer, so that rows can share the lists above without copying them.
    const std::vector<std::string_view>* values;
    std::string expected;
  } cases[] = {
      {R"("c")", &many, "2"},
      {R"(  "a")", &one, "0"},
      {R"("c")", &none, "unknown variant `c`, there are no variants at line 1 column 3"},
      {R"("c")", &one, "unknown variant `c`, expected `a` at line 1 column 3"},
      {R"("c")", &two, "unknown variant `c`, expected `a` or `b` at line 1 column 3"},
      {R"("A")", &many, "unknown variant `A`, expected one of `a`, `b`, `c` at line 1 column 3"},
      {"5", &many, "expected value at line 1 column 1"},
      {R"( {"a":null})", &many, "expected value at line 1 column 2"},
      {"", &many, "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    Reader rd(c.text);
    auto v = rd.read_variant(*c.values);
    // Success gives the index as text, so `c` among a, b, c becomes 2. Values that are not strings
    // fail at their first byte with a syntax message, not with a type error.
    EXPECT_EQ(v ? std::to_string(*v) : v.error().text(), c.expected) << c.text;
  }
}

TEST(JsonReaderScalars, PeekKindAndTakeNull) {
  // A lone `[` or `{` is enough, since peeking decides by the first byte and leaves the rest for
  // the read that follows.
  const struct {
    const char* text;
    ValueKind kind;
  } kinds[] = {{" null", ValueKind::Null}, {"true", ValueKind::Bool},  {"-1", ValueKind::Number},
               {"\"\"", ValueKind::String}, {"[", ValueKind::Array}, {"{", ValueKind::Object}};
  for (const auto& k : kinds) {
    Reader rd(k.text);
    EXPECT_EQ(rd.peek_kind().value(), k.kind) << k.text;
    // For ` null` the offset must be 1, for the other texts 0: leading blanks may go, but the
    // value itself has to stay for the next read.
    EXPECT_EQ(rd.offset(), std::string_view(k.text).find_first_not_of(' ')) << "peeking consumes only blanks";
  }
  EXPECT_EQ(Reader("@").peek_kind().error().text(), "expected value at line 1 column 1");

  // A null that is found is also consumed, so finish succeeds right after it.
  Reader null_reader(" null");
  EXPECT_TRUE(null_reader.take_null().value());
  EXPECT_TRUE(null_reader.finish());
  Reader number_reader(" 5");
  EXPECT_FALSE(number_reader.take_null().value());
  // The false answer has left the 5 in place; take_null can therefore stand before any other read.
  EXPECT_EQ(number_reader.read_u64().value(), 5u);
  // A leading n commits to the literal, so a misspelt null is an error and not the answer false.
  EXPECT_EQ(Reader("nux").take_null().error().text(), "expected ident at line 1 column 3");
}

// --- Nesting -------------------------------------------------------------------

// Nested arrays read as records, one level per call.
ReadResult<int> read_nested(Reader& rd) {
  if (auto r = rd.begin_array(); !r) return read_fail(r.error());
  int depth = 1;
  while (true) {
    auto more = rd.has_next();
    if (!more) return read_fail(more.error());
    if (!*more) return depth;
    auto inner = read_nested(rd);
    // The error has the same result type and can be passed up unchanged through all levels.
    if (!inner) return inner;
    depth = std::max(depth, *inner + 1);
  }
}

TEST(JsonReaderNesting, LimitAtLevel128) {
  // 127 open levels are allowed; the 128th opener is refused and is itself the reported column.
  // Record reading and the generic tree share the same limit.
  EXPECT_EQ(outcome(nested(127, '[', ']'), read_nested), "ok");
  EXPECT_EQ(outcome(nested(128, '[', ']'), read_nested), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_outcome(nested(127, '[', ']')), "ok");
  EXPECT_EQ(parse_outcome(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");

  std::string objects;
  // Closers are not needed, since the limit is hit at an opener, before the end of the text
  // matters.
  for (int i = 0; i < 128; ++i) objects += R"({"a":)";
  EXPECT_EQ(parse_outcome(objects), "recursion limit exceeded at line 1 column 636");  // 127 * 5 + 1

  // Levels are left again: siblings of depth 126 under one root stay within the limit.
  const std::string deep = nested(126, '[', ']');
  // The root and 126 inner levels make 127, twice. If closing an array did not lower the count,
  // the second sibling would go over the limit.
  EXPECT_EQ(outcome("[" + deep + "," + deep + "]", read_nested), "ok");
  EXPECT_EQ(parse_outcome("[" + deep + "," + deep + "]"), "ok");
}

TEST(JsonReaderNesting, SkippedMembersInsideRecordsAreNotLimited) {
  // 100,000 levels sit under the unknown key x, which read_item hands to skip_value. The keys
  // after it show that reading goes on normally once the skip is done.
  const std::string text = R"({"id":"a","x":)" + nested(100'000, '[', ']') + R"(,"count":1,"kind":"3d","tags":[]})";
  EXPECT_EQ(item_outcome(text), "ok");
  // A value read into the generic tree counts from the record's level.
  const std::string tree_text = "{\"t\":" + nested(127, '[', ']') + "}";
  Reader rd(tree_text);
  ASSERT_TRUE(rd.begin_object("struct T"));
  ASSERT_TRUE(rd.next_key());
  // The record's object is level 1, so the 127 arrays reach level 128 and the innermost opener
  // fails. Its column is 5 bytes of `{"t":` plus 127, which gives 132.
  EXPECT_EQ(rd.read_value().error().text(), "recursion limit exceeded at line 1 column 132");
}

// --- Generic tree --------------------------------------------------------------

TEST(JsonReaderTree, ReadsTypedTreeWithSortedKeys) {
  // The key b appears twice and the later value wins, unlike in records, where Fields refuses a
  // repeated name.
  auto v = parse_value(R"({"b":1,"a":[true,null,-2,2.5,"x",18446744073709551615,-0],"b":3,"":{}})");
  ASSERT_TRUE(v) << v.error().text();
  // Types are checked besides values, because a comparison by value would not tell an unsigned 3
  // from a signed or floating one.
  EXPECT_EQ(v->at("b").type(), nlohmann::json::value_t::number_unsigned);
  EXPECT_EQ(v->at("b"), 3u);
  const auto& a = v->at("a");
  EXPECT_EQ(a[2].type(), nlohmann::json::value_t::number_integer);
  EXPECT_EQ(a[3].type(), nlohmann::json::value_t::number_float);
  // The largest u64 has to stay an integer; as a double it would be rounded up to
  // 18446744073709551616.
  EXPECT_EQ(a[5].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(a[6].type(), nlohmann::json::value_t::number_float);
  // Keys come out sorted, with the empty key first, whatever their order in the text. -0 is
  // written as -0.0, so its sign and type survive another read.
  EXPECT_EQ(dump(*v), R"({"":{},"a":[true,null,-2,2.5,"x",18446744073709551615,-0.0],"b":3})");
}

// The user reads each kind of breach in German, made from its kind; text()
// keeps the reader's own wording for logs and peers.
TEST(JsonReaderError, UserTextSaysTheKindInGerman) {
  // Holds both texts for one input, since they must describe the same breach at the same position.
  struct Case {
    const char* text;
    std::string user;
    std::string log;
  };
  // The German text names the field or the unknown value where there is one. Type and range errors
  // say just what sort of fault it is and leave the found value to the log text, and the various
  // syntax errors share one wording.
  const Case cases[] = {
      {R"({"id":"a","count":1,"tags":[]})", "Feld „kind“ fehlt (Zeile 1, Spalte 30)",
       "missing field `kind` at line 1 column 30"},
      {R"({"id":"a","id":"b"})", "Feld „id“ steht doppelt (Zeile 1, Spalte 14)",
       "duplicate field `id` at line 1 column 14"},
      {R"({"kind":"Raster"})", "unbekannter Wert „Raster“ (Zeile 1, Spalte 16)",
       "unknown variant `Raster`, expected one of `raster`, `vector`, `3d` at line 1 column 16"},
      {R"({"count":"1"})", "ein Wert hat die falsche Art (Zeile 1, Spalte 12)",
       "invalid type: string \"1\", expected u32 at line 1 column 12"},
      {R"({"count":4294967296})", "ein Wert liegt außerhalb des Erlaubten (Zeile 1, Spalte 19)",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {R"({"id":"a",})", "kein gültiges JSON (Zeile 1, Spalte 11)", "trailing comma at line 1 column 11"},
      {R"({"id")", "kein gültiges JSON (Zeile 1, Spalte 5)", "EOF while parsing an object at line 1 column 5"},
      {R"({"id":"a","count":1,"kind":"raster","tags":[]} x)", "kein gültiges JSON (Zeile 1, Spalte 48)",
       "trailing characters at line 1 column 48"},
  };
  for (const auto& c : cases) {
    auto result = read_document(c.text, read_item);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().user_text(), c.user) << c.text;
    EXPECT_EQ(result.error().text(), c.log) << c.text;
  }
  // The tree is mapped to nothing because only the error is of interest. 200 levels lie well over
  // the limit.
  auto deep = read_document(nested(200, '[', ']'), [](Reader& r) { return r.read_value().map([](auto&&) {}); });
  ASSERT_FALSE(deep);
  // Compares the start alone, so this check does not depend on where exactly the limit strikes.
  EXPECT_TRUE(deep.error().user_text().starts_with("zu tief verschachtelt (Zeile 1, Spalte ")) << deep.error().user_text();
  EXPECT_EQ((ReadError{"invalid length 2, expected 4", 0, 0}).user_text(), "Aufbau ungültig");
}

TEST(JsonReaderError, TextWithoutPosition) {
  EXPECT_EQ((ReadError{"missing field `x`", 0, 0}).text(), "missing field `x`");
  EXPECT_EQ((ReadError{"m", 2, 0}).text(), "m at line 2 column 0");
  // Callable without a reader, so code that finds a duplicate by other means can use the same
  // wording.
  EXPECT_EQ(Reader::duplicate_field_message("k"), "duplicate field `k`");
}

}  // namespace
}  // namespace veltro::json
