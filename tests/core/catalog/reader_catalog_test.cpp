/*
 * Pins the catalog reader's behaviour down to the exact error text, line and column. Tables of
 * JSON texts go through a helper that returns "ok" or the error text; other tests read valid input
 * and check the resulting records. The first part covers the whole document, the later ones read
 * single program, link and model records on their own. The reader judges syntax, types, number
 * ranges and required keys, and leaves the meaning of values to the later validation. Columns are
 * counted in the test strings, so changing a string usually shifts the expected position.
 */
#include "catalog/reader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// The error text of reading `text` whole with `read_fn`, or "ok".
template <class F>
std::string outcome(std::string_view text, F&& read_fn) {
  // Reads a single record as if it were the whole document, so columns count from that record's
  // own first character.
  auto result = json::read_document(text, std::forward<F>(read_fn));
  return result ? "ok" : result.error().text();
}

// The counterpart of outcome() for complete catalogs, going through read_catalog itself.
std::string catalog_outcome(std::string_view text) {
  auto result = read_catalog(text);
  return result ? "ok" : result.error().text();
}

// `error` is compared as a whole, position included, and not searched for as a part.
struct Case {
  std::string text;
  std::string error;
};

// One line of 134 characters with the closing brace at column 134. The edits below take their
// columns from this layout, so adding a key or a space here moves nearly all of them.
constexpr std::string_view kMinimal =
    R"({"schemaVersion":1,"sequence":1,"generatedAt":"g","expiresAt":"e","minAppVersion":"0.1.0","programs":[],"links":[],"printProfiles":[]})";

// --- The document as a whole --------------------------------------------------

TEST(CatalogReaderDocument, MessagesAndPositions) {
  const Case cases[] = {
      {"\xEF\xBB\xBF" + std::string(kMinimal), "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[]", "invalid type: sequence, expected struct Catalog at line 1 column 0"},
      {"null", "invalid type: null, expected struct Catalog at line 1 column 4"},
      {R"("catalog")", R"(invalid type: string "catalog", expected struct Catalog at line 1 column 9)"},
      {"{}", "missing field `schemaVersion` at line 1 column 2"},
      {"{\"generatedAt\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18"},
      {R"({"generatedAt":"a)", "EOF while parsing a string at line 1 column 17"},
      {R"({"schemaVersion":})", "expected value at line 1 column 18"},
      {R"({"schemaVersion" 1})", "expected `:` at line 1 column 18"},
      {R"({schemaVersion:1})", "key must be a string at line 1 column 2"},
      {R"({"programs":[{"id":"a",}]})", "trailing comma at line 1 column 24"},
      {R"({"programs":[)", "EOF while parsing a list at line 1 column 13"},
      {"{\"schemaVersion\":1,\n \"sequence\":1,\n \"generatedAt\":7}",
       "invalid type: integer `7`, expected a string at line 3 column 16"},
  };
  for (const auto& c : cases) EXPECT_EQ(catalog_outcome(c.text), c.error) << c.text;
}

// Each case replaces one piece of the minimal document, so the rest is known to be valid and the
// error can be put down to the edit.
TEST(CatalogReaderDocument, MessagesForEditsOfTheMinimalDocument) {
  // `from` has to occur in kMinimal, and its first occurrence is the one replaced.
  struct Edit {
    std::string_view from;
    std::string_view to;
    std::string_view error;
  };
  // "Invalid type" and "invalid value" differ on purpose. 1.0 and 4e8 are floating point by their
  // spelling, and 18446744073709551616 is 2^64, one too many for u64, so it is read as floating
  // point as well. -1 and 4294967296 are integers outside the field's range. A duplicate is
  // reported at the end of the second key, before its value is read: the second "sequence" ends at
  // column 42, and "links":null is a duplicate, not a null error. `models` may be absent but not
  // null.
  const Edit cases[] = {
      {R"("printProfiles":[]})", R"("printProfiles":[]}{})", "trailing characters at line 1 column 135"},
      {R"("printProfiles":[]})", R"("printProfiles":[]} x)", "trailing characters at line 1 column 136"},
      {R"("printProfiles":[]})", R"("printProfiles":[])", "EOF while parsing an object at line 1 column 133"},
      {R"("printProfiles":[]})", R"("printProfiles":[],})", "trailing comma at line 1 column 135"},
      {R"(,"printProfiles":[])", "", "missing field `printProfiles` at line 1 column 115"},
      {R"("schemaVersion")", R"("SchemaVersion")", "missing field `schemaVersion` at line 1 column 134"},
      {R"("programs":[],)", "", "missing field `programs` at line 1 column 120"},
      {R"("printProfiles":[]})", R"("printProfiles":[],"models":null})",
       "invalid type: null, expected a sequence at line 1 column 147"},
      {R"("sequence":1)", R"("sequence":1.0)",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 33"},
      {R"("sequence":1)", R"("sequence":-1)",
       "invalid value: integer `-1`, expected u64 at line 1 column 32"},
      {R"("sequence":1)", R"("sequence":4e8)",
       "invalid type: floating point `400000000.0`, expected u64 at line 1 column 33"},
      {R"("sequence":1)", R"("sequence":18446744073709551616)",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 50"},
      {R"("sequence":1)", R"("sequence":"1")",
       R"(invalid type: string "1", expected u64 at line 1 column 33)"},
      {R"("schemaVersion":1)", R"("schemaVersion":4294967296)",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
      {R"("schemaVersion":1)", R"("schemaVersion":true)",
       "invalid type: boolean `true`, expected u32 at line 1 column 21"},
      {R"("generatedAt":"g")", R"("generatedAt":5)",
       "invalid type: integer `5`, expected a string at line 1 column 47"},
      {R"("programs":[])", R"("programs":{})", "invalid type: map, expected a sequence at line 1 column 101"},
      {R"("programs":[])", R"("programs":["blender"])",
       R"(invalid type: string "blender", expected struct ProgramSpec at line 1 column 111)"},
      {R"("links":[])", R"("links":[null])",
       "invalid type: null, expected struct LinkSpec at line 1 column 117"},
      {R"("printProfiles":[])", R"("printProfiles":[[]])",
       "invalid type: sequence, expected struct PrintProfile at line 1 column 132"},
      {R"("printProfiles":[]})", R"("printProfiles":[],"models":[7]})",
       "invalid type: integer `7`, expected struct ModelSpec at line 1 column 145"},
      {R"("sequence":1)", R"("sequence":1,"sequence":1)", "duplicate field `sequence` at line 1 column 42"},
      {R"("links":[])", R"("links":[],"links":null)", "duplicate field `links` at line 1 column 122"},
      {R"("links":[])", R"("links":[],"comment":[1 2])", "expected `,` or `]` at line 1 column 129"},
      {R"("links":[])", R"("links":[],"comment":tru})", "expected ident at line 1 column 129"},
      {R"("links":[])", R"("links":[]/*c*/)", "expected `,` or `}` at line 1 column 115"},

  };
  for (const auto& c : cases) {
    std::string text(kMinimal);
    // If `from` were not found, find would return npos and replace would throw std::out_of_range.
    // The edit changes the length, which the columns reflect: "sequence":-1 is one character
    // longer, so its number ends at column 32 instead of 31.
    text.replace(text.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(catalog_outcome(text), c.error) << text;
  }
}

// The times are just "g" and "e", and reading still succeeds: the reader stores these strings
// without interpreting them.
TEST(CatalogReaderDocument, ReadsTheMinimalDocument) {
  auto catalog = read_catalog(kMinimal);
  ASSERT_TRUE(catalog) << catalog.error().text();
  EXPECT_EQ(catalog->schema_version, 1u);
  EXPECT_EQ(catalog->sequence, 1u);
  EXPECT_EQ(catalog->generated_at, "g");
  EXPECT_EQ(catalog->expires_at, "e");
  EXPECT_EQ(catalog->min_app_version, "0.1.0");
  EXPECT_TRUE(catalog->programs.empty());
  EXPECT_TRUE(catalog->links.empty());
  EXPECT_TRUE(catalog->print_profiles.empty());
  EXPECT_TRUE(catalog->models.empty());  // absent
}

TEST(CatalogReaderDocument, AcceptsWhitespaceAndTheIntegerLimits) {
  // The second text uses the largest u32 and u64, 2^32 - 1 and 2^64 - 1; the edits above show that
  // one more is refused in both cases. It also has empty strings and an explicit empty `models`,
  // which the reader takes too.
  const std::string cases[] = {
      " \t\r\n" + std::string(kMinimal) + " \n",
      R"({"schemaVersion":4294967295,"sequence":18446744073709551615,"generatedAt":"","expiresAt":"","minAppVersion":"","programs":[],"links":[],"printProfiles":[],"models":[]})",
      // Zero passes the reader; the validation refuses it.
      R"({"schemaVersion":0,"sequence":0,"generatedAt":"g","expiresAt":"e","minAppVersion":"0.1.0","programs":[],"links":[],"printProfiles":[]})",
  };
  for (const auto& text : cases) EXPECT_EQ(catalog_outcome(text), "ok") << text;
  // Index 1 is the text with the limits, so the order of the array matters. Reading it again shows
  // that the values arrive without wrapping or rounding.
  auto limits = read_catalog(cases[1]);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->schema_version, 4294967295u);
  EXPECT_EQ(limits->sequence, 18446744073709551615u);
}

// Duplicates are refused for declared keys but not for undeclared ones, which is why `comment` may
// appear three times with different value types.
TEST(CatalogReaderDocument, SkipsUndeclaredKeysOfAnyValueAlsoRepeated) {
  // Keys differing in case are undeclared too.
  const std::string text =
      R"({"comment":"a","schemaVersion":1,"comment":[1,{"x":null}],"sequence":2,"Sequence":"x",)"
      R"("generatedAt":"g","expiresAt":"e","minAppVersion":"0.1.0","programs":[],"links":[],)"
      R"("printProfiles":[],"comment":{"deep":[[[true,false,-1.5e3]]]},"extra":null})";
  auto catalog = read_catalog(text);
  ASSERT_TRUE(catalog) << catalog.error().text();
  // Had "Sequence" been matched without regard to case, its string value would have failed as a
  // type error or as a duplicate.
  EXPECT_EQ(catalog->sequence, 2u);
}

TEST(CatalogReaderDocument, SkippedValuesHaveNoNestingLimit) {
  // Values read into records may nest up to 127 levels; skipped ones are
  // only scanned, so a hostile depth under an undeclared key is harmless.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // The padding goes in at index 1, right behind the opening brace, so the reader has to get past
  // it before it meets the first declared key. The 5000 levels lie far above the limit of 127.
  std::string text(kMinimal);
  text.insert(1, R"("padding":)" + deep + ",");
  EXPECT_EQ(catalog_outcome(text), "ok");
}

// parse_catalog_document gives its error as a plain string, while read_catalog gives an object
// with text(). The message, position included, is the same for both.
TEST(CatalogReaderDocument, FailureAsOneText) {
  auto ok = parse_catalog_document(kMinimal);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->sequence, 1u);
  auto failed = parse_catalog_document("{}");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "missing field `schemaVersion` at line 1 column 2");
}

// The text is read from left to right and reading stops at the first error. The 1 at column 20
// comes before "links":7, and keys are found missing only once the closing brace is reached.
TEST(CatalogReaderDocument, ReportsOnlyTheFirstFailure) {
  // A wrong type in the first program wins over the missing keys around it.
  const std::string text = R"({"programs":[{"id":1}],"links":7})";
  EXPECT_EQ(catalog_outcome(text), "invalid type: integer `1`, expected a string at line 1 column 20");
}

// --- Programs -----------------------------------------------------------------

constexpr std::string_view kProgram =
    R"({"id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":"h",)"
    R"("license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})";

// These texts are program records without a catalog around them.
TEST(CatalogReaderProgram, MessagesAndPositions) {
  // When several keys are missing, one is named: the first text lacks both `name` and `vendor` and
  // reports `name`. A key missing inside the licence is reported at the licence's own brace,
  // column 119, not at the end of the program. A category that is no string gives "expected value"
  // at the value's first character, column 46, whatever its type, while an unknown name is
  // reported at its closing quote, column 53. `detect` may be an empty object but not null, and a
  // second `setup` is a duplicate even when both are null.
  const Case cases[] = {
      {R"({"id":"a","category":"raster","description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})",
       "missing field `name` at line 1 column 133"},
      {R"({"id":"a","Name":"A","vendor":"V","category":"raster","description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})",
       "missing field `name` at line 1 column 157"},
      {R"({"id":"a","id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})",
       "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[],"setup":null,"setup":null})",
       "duplicate field `setup` at line 1 column 177"},
      {R"({"id":"a","name":"A","vendor":"V","category":"Raster","description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})",
       "unknown variant `Raster`, expected one of `raster`, `vector`, `3d`, `video`, `audio`, `upscale`, "
       "`other` at line 1 column 53"},
      {R"({"id":"a","name":"A","vendor":"V","category":3,"description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})",
       "expected value at line 1 column 46"},
      {R"({"id":"a","name":"A","vendor":"V","category":{"raster":null},"description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})",
       "expected value at line 1 column 46"},
      {R"({"id":"a","name":"A","vendor":"V","category":null,"description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})",
       "expected value at line 1 column 46"},
      {R"({"id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":"h","detect":{},"releases":[]})",
       "missing field `license` at line 1 column 113"},
      {R"({"id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":"h","license":{"name":"n","url":"u"},"detect":{},"releases":[]})",
       "missing field `spdx` at line 1 column 119"},
      {R"({"id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":null,"releases":[]})",
       "invalid type: null, expected struct DetectSpec at line 1 column 144"},
      {R"({"id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{}})",
       "missing field `releases` at line 1 column 143"},
      {R"({"id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":null,"license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[]})",
       "invalid type: null, expected a string at line 1 column 87"},
      {R"({"id":"a","name":"A","vendor":"V","category":"raster","description":"d","homepage":"h","license":{"spdx":"s","name":"n","url":"u"},"detect":{},"releases":[],"releaseNotesUrl":false})",
       "invalid type: boolean `false`, expected a string at line 1 column 180"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_program_spec), c.error) << c.text;
}

// Goes both ways: the name is read to a value and catalog_name must turn that value back into the
// same name. A new category needs an entry here to be covered.
TEST(CatalogReaderProgram, ReadsEveryCategory) {
  const std::pair<const char*, ProgramCategory> cases[] = {
      {"raster", ProgramCategory::Raster}, {"vector", ProgramCategory::Vector},
      {"3d", ProgramCategory::ThreeD},     {"video", ProgramCategory::Video},
      {"audio", ProgramCategory::Audio},   {"upscale", ProgramCategory::Upscale},
      {"other", ProgramCategory::Other},
  };
  for (const auto& [name, value] : cases) {
    // The reader expects a JSON string, so the bare name gets its quotes first.
    std::string text = "\"" + std::string(name) + "\"";
    auto read = json::read_document(text, read_program_category);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(*read, value);
    EXPECT_EQ(catalog_name(value), name);
  }
}

TEST(CatalogReaderProgram, OptionalMembersAbsentOrNull) {
  const std::string base(kProgram);
  // Cuts the closing brace off the base text and appends the optional keys as null, plus an
  // undeclared one, before closing it again. Both texts must give the same record, so null means
  // the same as absent for these keys.
  const std::string with_nulls =
      base.substr(0, base.size() - 1) + R"(,"releaseNotesUrl":null,"setup":null,"notes":{"any":[1,"x"]}})";
  for (const std::string& text : {base, with_nulls}) {
    auto program = json::read_document(text, read_program_spec);
    ASSERT_TRUE(program) << program.error().text();
    EXPECT_EQ(program->id, "a");
    EXPECT_EQ(program->category, ProgramCategory::Raster);
    EXPECT_EQ(program->license, (LicenseInfo{"s", "n", "u"}));
    EXPECT_FALSE(program->release_notes_url);
    EXPECT_FALSE(program->setup);
    // An empty object reads as a default-constructed DetectSpec, so nothing is filled in for the
    // absent keys.
    EXPECT_EQ(program->detect, DetectSpec{});
    EXPECT_TRUE(program->releases.empty());
  }
}

// --- Links and models -----------------------------------------------------------

TEST(CatalogReaderLink, MessagesAndPositions) {
  // `note` is optional, yet a given value must be a string, and a second `note` is a duplicate
  // even after a null. An array in place of the address is reported at column 41, the colon before
  // its bracket, without looking at the string inside.
  const Case cases[] = {
      {R"({"id":"affinity","name":"Affinity","url":"https://affinity.serif.com/"})",
       "missing field `description` at line 1 column 71"},
      {R"({"id":"affinity","name":"Affinity","url":"https://affinity.serif.com/","description":"d","note":5})",
       "invalid type: integer `5`, expected a string at line 1 column 97"},
      {R"({"id":"affinity","name":"Affinity","url":"https://affinity.serif.com/","description":"d","note":null,"note":"x"})",
       "duplicate field `note` at line 1 column 107"},
      {R"({"id":"affinity","name":"Affinity","url":["https://affinity.serif.com/"],"description":"d"})",
       "invalid type: sequence, expected a string at line 1 column 41"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_link_spec), c.error) << c.text;
}

TEST(CatalogReaderLink, NoteAbsentNullOrGiven) {
  // An empty string is kept as a present, empty note and must not turn into an absent one. The
  // second text also puts `note` first, so the order of the keys does not matter.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"id":"x","name":"X","url":"https://x.example/","description":"d"})", std::nullopt},
      {R"({"note":null,"id":"x","name":"X","url":"https://x.example/","description":"d"})", std::nullopt},
      {R"({"id":"x","name":"X","url":"https://x.example/","description":"d","note":""})", std::string()},
  };
  for (const auto& [text, note] : cases) {
    auto link = json::read_document(text, read_link_spec);
    ASSERT_TRUE(link) << text;
    EXPECT_EQ(link->id, "x");
    EXPECT_EQ(link->url, "https://x.example/");
    EXPECT_EQ(link->note, note) << text;
  }
}

TEST(CatalogReaderModel, MessagesAndPositions) {
  const Case cases[] = {
      {R"({"id":"m","name":"M","license":{"spdx":"MIT","name":"MIT License","url":"u"},"url":"https://x/m.onnx","size":1,"sha256":"ab"})",
       "missing field `purpose` at line 1 column 125"},
      {R"({"id":"m","name":"M","license":{"name":"MIT License","url":"u"},"url":"https://x/m.onnx","size":1,"sha256":"ab","purpose":"p"})",
       "missing field `spdx` at line 1 column 63"},
      {R"({"id":"m","name":"M","license":{"spdx":"MIT","name":"MIT License","url":"u"},"url":"https://x/m.onnx","size":-1,"sha256":"ab","purpose":"p"})",
       "invalid value: integer `-1`, expected u64 at line 1 column 111"},
      {R"({"id":"m","name":"M","license":{"spdx":"MIT","name":"MIT License","url":"u"},"url":"https://x/m.onnx","size":1.5,"sha256":"ab","purpose":"p"})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 112"},
      {R"({"id":"m","name":"M","license":"MIT","url":"https://x/m.onnx","size":1,"sha256":"ab","purpose":"p"})",
       R"(invalid type: string "MIT", expected struct LicenseInfo at line 1 column 36)"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_model_spec), c.error) << c.text;
}

// Zero is a valid u64, and the reader checks no more than that, just as it lets sequence 0
// through.
TEST(CatalogReaderModel, SizeZeroPassesTheReader) {
  auto model = json::read_document(
      R"({"id":"m","name":"M","license":{"spdx":"MIT","name":"MIT License","url":"u"},"url":"https://x/m.onnx",)"
      R"("size":0,"sha256":"ab","purpose":"p"})",
      read_model_spec);
  // Stops here on failure, because the checks below dereference the result.
  ASSERT_TRUE(model) << model.error().text();
  EXPECT_EQ(model->size, 0u);
  EXPECT_EQ(model->license.spdx, "MIT");
  EXPECT_EQ(model->purpose, "p");
}

}  // namespace
}  // namespace veltro
