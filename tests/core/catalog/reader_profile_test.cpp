/*
 * Checks how one JSON print profile becomes a PrintProfile, and the exact error text and position
 * when it does not. The tests take a complete sample, change one or a few spots in it and pass the
 * text to json::read_document with read_print_profile. Failures are compared as whole strings, so
 * wording, line and column are all pinned down. Successful reads are compared with a hand-filled
 * PrintProfile or probed member by member. Line numbers in the expected messages count from the
 * sample's opening brace, so adding, removing or reordering its lines shifts them.
 */
#include "catalog/reader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// One profile as the built-in catalog writes it: all 23 members, one per line.
constexpr std::string_view kProfile = R"json({
  "id": "shirtigo-tee-front",
  "provider": "shirtigo",
  "product": {"id": "tee", "providerProductId": "organic-shirt", "label": "Organic Shirt (Creator 2.0, STTU169)"},
  "placement": "front",
  "techniques": ["dtg", "dtf"],
  "title": "T-Shirt Vorderseite",
  "printAreaMm": {"width": 330, "height": 450},
  "safeAreaMm": {"width": 280, "height": 360},
  "topMarginHintMm": 26,
  "widthPresets": [{"id": "chestEmblem", "label": "Brustemblem", "widthMm": 100, "maxWidthMm": 150}],
  "defaultWidthMm": 280,
  "targetDpi": 300,
  "errorBelowDpi": 150,
  "minPxPerSide": 1000,
  "maxPxPerSide": 10500,
  "warnFileBytes": 50331648,
  "maxFileBytes": 67108864,
  "acceptedUploadFormats": ["png", "jpeg"],
  "color": {"exportProfile": "adobeRgb", "acceptedProfiles": ["adobeRgb", "srgb"]},
  "alpha": {"semiMin": 13, "semiMax": 252, "ghostMax": 12, "edgeRadiusPx": 2, "warnShare": 0.001, "errorShare": 0.01, "severityOnLightGarment": "info", "severityForDtf": "error"},
  "strokes": {"warnBelowPx": 10, "criticalBelowPx": 5},
  "source": {"urls": ["https://portal.example/de/catalog/product/organic-shirt"], "checkedAt": "2026-10-16T00:00:00Z"},
  "assumption": true
})json";

// kProfile with the first occurrence of `from` replaced by `to`.
std::string edited(std::string_view from, std::string_view to) {
  // Each call starts from a fresh copy, so edits made by separate calls do not add up.
  std::string text(kProfile);
  const auto at = text.find(from);
  // A `from` that does not occur is reported by its text and the copy goes back unchanged;
  // replace() at npos would throw std::out_of_range instead.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Folds success and failure into one string, so a table row needs a single comparison. A text that
// reads although its row expects an error shows up as "ok" against the expected message.
std::string outcome(std::string_view text) {
  auto result = json::read_document(text, read_print_profile);
  return result ? "ok" : result.error().text();
}

// Columns count from 1. A wrong scalar is reported at its last character: in the targetDpi row
// 300.0 fills columns 16 to 20, hence column 20, and a string is reported at its closing quote. A
// list where an object is wanted is reported one column before its bracket: `[280, 360]` opens at
// column 17 and the message says 16. A duplicate is reported at the closing quote of the second
// key, before its value matters.
TEST(CatalogReaderProfile, MessagesAndPositions) {
  struct Case {
    // Only the first match is edited, so this has to be specific. `"id":` alone would hit the
    // profile's own id, which is why the product row spells out `{"id": "tee"`.
    std::string_view from;
    std::string_view to;
    std::string_view error;
  };
  // The number rows separate two refusals. A decimal point or an exponent is a wrong type for an
  // integer member even if the value is whole, so 6.7e7 is refused as 67000000.0. A plain integer
  // out of range is a wrong value: 256 is one past the largest u8, 4294967296 one past the largest
  // u32, and -1 lies below both.
  const Case cases[] = {
      {R"("widthPresets":)", R"("widthpresets":)", "missing field `widthPresets` at line 25 column 1"},
      {R"("assumption":)", R"("notes": "assumed", "Assumption":)",
       "missing field `assumption` at line 25 column 1"},
      {R"("targetDpi": 300)", R"("targetDpi": 300.0)",
       "invalid type: floating point `300.0`, expected u32 at line 13 column 20"},
      {R"("semiMin": 13)", R"("semiMin": 256)",
       "invalid value: integer `256`, expected u8 at line 21 column 26"},
      {R"("semiMin": 13)", R"("semiMin": -1)",
       "invalid value: integer `-1`, expected u8 at line 21 column 25"},
      {R"("edgeRadiusPx": 2)", R"("edgeRadiusPx": 4294967296)",
       "invalid value: integer `4294967296`, expected u32 at line 21 column 85"},
      {R"("warnFileBytes": 50331648)", R"("warnFileBytes": -5)",
       "invalid value: integer `-5`, expected u64 at line 17 column 21"},
      {R"("maxFileBytes": 67108864)", R"("maxFileBytes": 6.7e7)",
       "invalid type: floating point `67000000.0`, expected u64 at line 18 column 23"},
      {R"("placement": "front")", R"("placement": "Front")",
       "unknown variant `Front`, expected one of `front`, `back`, `sleeveLeft`, `sleeveRight`, `backInside` "
       "at line 5 column 22"},
      {R"("placement": "front")", R"("placement": "sleeve-left")",
       "unknown variant `sleeve-left`, expected one of `front`, `back`, `sleeveLeft`, `sleeveRight`, "
       "`backInside` at line 5 column 28"},
      {R"("provider": "shirtigo")", R"("provider": "spreadshirt")",
       "unknown variant `spreadshirt`, expected `shirtigo` at line 3 column 27"},
      {R"("id": "shirtigo-tee-front")", R"("id": "shirtigo-tee-front", "id": "shirtigo-tee-front")",
       "duplicate field `id` at line 2 column 34"},
      {R"({"id": "tee")", R"({"id": "shirt")",
       "unknown variant `shirt`, expected `tee` or `hoodie` at line 4 column 27"},
      {R"(["dtg", "dtf"])", R"(["dtg", "screen"])",
       "unknown variant `screen`, expected `dtg` or `dtf` at line 6 column 32"},
      {R"(["png", "jpeg"])", R"(["tiff"])",
       "unknown variant `tiff`, expected `png` or `jpeg` at line 19 column 34"},
      {R"("exportProfile": "adobeRgb")", R"("exportProfile": "cmyk")",
       "unknown variant `cmyk`, expected `adobeRgb` or `srgb` at line 20 column 35"},
      {R"("severityForDtf": "error")", R"("severityForDtf": "fatal")",
       "unknown variant `fatal`, expected one of `info`, `warning`, `error` at line 21 column 177"},
      {R"("width": 330, "height": 450)", R"("width": 330)", "missing field `height` at line 8 column 31"},
      {R"({"width": 330, "height": 450})", R"("330x450")",
       R"(invalid type: string "330x450", expected struct SizeMm at line 8 column 26)"},
      {R"({"width": 280, "height": 360})", "[280, 360]",
       "invalid type: sequence, expected struct SizeMm at line 9 column 16"},
      {R"("defaultWidthMm": 280)", R"("defaultWidthMm": "280")",
       R"(invalid type: string "280", expected f64 at line 12 column 25)"},
      {R"("defaultWidthMm": 280)", R"("defaultWidthMm": null)",
       "invalid type: null, expected f64 at line 12 column 24"},
      {R"("topMarginHintMm": 26)", R"("topMarginHintMm": true)",
       "invalid type: boolean `true`, expected f64 at line 10 column 25"},
      {R"("assumption": true)", R"("assumption": null)",
       "invalid type: null, expected a boolean at line 24 column 20"},
      {R"("widthMm": 100, )", "", "missing field `widthMm` at line 11 column 83"},
      {R"(, "criticalBelowPx": 5)", "", "missing field `criticalBelowPx` at line 22 column 32"},
      {R"("urls": ["https://portal.example/de/catalog/product/organic-shirt"], )", "",
       "missing field `urls` at line 23 column 49"},
      {R"(, "acceptedProfiles": ["adobeRgb", "srgb"])", "",
       "missing field `acceptedProfiles` at line 20 column 40"},
      {R"(, "severityForDtf": "error")", "", "missing field `severityForDtf` at line 21 column 151"},
      {R"("techniques": ["dtg", "dtf"])", R"("techniques": "dtg")",
       R"(invalid type: string "dtg", expected a sequence at line 6 column 21)"},
      {R"("product": {)", R"("product": {"id": "tee", )", "duplicate field `id` at line 4 column 31"},
      {R"("color": {"exportProfile": "adobeRgb", "acceptedProfiles": ["adobeRgb", "srgb"]})",
       R"("color": {"exportProfile": "adobeRgb", "acceptedProfiles": ["adobeRgb", "srgb"], "acceptedProfiles": []})",
       "duplicate field `acceptedProfiles` at line 20 column 101"},
      {R"("checkedAt": "2026-10-16T00:00:00Z")", R"("checkedAt": 20261016)",
       "invalid type: integer `20261016`, expected a string at line 23 column 103"},

  };
  // EXPECT_EQ is not fatal, so a mismatch in one row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(outcome(edited(c.from, c.to)), c.error) << c.from << " -> " << c.to;
}

// Keys are matched with their case, so both renamed members count as unknown keys and their
// originals as missing. Of the two, the message names title, not assumption.
TEST(CatalogReaderProfile, FirstMissingMemberInDeclaredOrder) {
  std::string text = edited("\"assumption\":", "\"Assumption\":");
  // The 8 is the length of `"title":` with its quotes and colon. The search has to succeed here,
  // since replace() throws when given npos.
  text.replace(text.find("\"title\":"), 8, "\"Title\":");
  EXPECT_EQ(outcome(text), "missing field `title` at line 25 column 1");
  // A document of the wrong kind is refused as a whole, without naming a member. The column is
  // again the last character: 3 for `"x"`, 4 for null.
  EXPECT_EQ(outcome(R"("x")"),
            R"(invalid type: string "x", expected struct PrintProfile at line 1 column 3)");
  EXPECT_EQ(outcome("null"), "invalid type: null, expected struct PrintProfile at line 1 column 4");
}

TEST(CatalogReaderProfile, ReadsEveryMember) {
  auto profile = json::read_document(kProfile, read_print_profile);
  ASSERT_TRUE(profile) << profile.error().text();
  PrintProfile expected;
  expected.id = "shirtigo-tee-front";
  expected.provider = PrintProvider::Shirtigo;
  // Braced values fill members by position, here and for the color, alpha, strokes and source
  // below, so they depend on the order in which those structs declare their members.
  expected.product = {PrintProductKind::Tee, "organic-shirt", "Organic Shirt (Creator 2.0, STTU169)"};
  expected.placement = PrintPlacement::Front;
  expected.techniques = {PrintTechnique::Dtg, PrintTechnique::Dtf};
  expected.title = "T-Shirt Vorderseite";
  expected.print_area_mm = {330.0, 450.0};
  expected.safe_area_mm = SizeMm{280.0, 360.0};
  expected.top_margin_hint_mm = 26.0;
  expected.width_presets = {{"chestEmblem", "Brustemblem", 100.0, 150.0}};
  expected.default_width_mm = 280.0;
  expected.target_dpi = 300;
  expected.error_below_dpi = 150;
  expected.min_px_per_side = 1000;
  expected.max_px_per_side = 10500;
  expected.warn_file_bytes = 50331648;
  expected.max_file_bytes = 67108864;
  expected.accepted_upload_formats = {UploadFormat::Png, UploadFormat::Jpeg};
  expected.color = {ColorProfile::AdobeRgb, {ColorProfile::AdobeRgb, ColorProfile::Srgb}};
  expected.alpha = {13, 252, 12, 2, 0.001, 0.01, RuleSeverity::Info, RuleSeverity::Error};
  expected.strokes = {10, 5};
  expected.source = {{"https://portal.example/de/catalog/product/organic-shirt"}, "2026-10-16T00:00:00Z"};
  expected.assumption = true;
  // One comparison covers the whole struct, so a member stored in the wrong place, such as the two
  // area sizes swapped, fails here.
  EXPECT_EQ(*profile, expected);
}

// An optional member may be null or absent, with the same result. Some rows make it absent by
// renaming its key, which turns it into an unknown key that is skipped.
TEST(CatalogReaderProfile, OptionalMembersAbsentOrNull) {
  struct Case {
    std::string_view from;
    std::string_view to;
  };
  const Case cases[] = {
      {R"("safeAreaMm": {"width": 280, "height": 360})", R"("safeAreaMm": null)"},
      {R"("safeAreaMm":)", R"("SafeAreaMm":)"},
      {R"("topMarginHintMm": 26)", R"("topMarginHintMm": null)"},
      {R"("topMarginHintMm":)", R"("topMarginHint":)"},
      {R"(, "maxWidthMm": 150)", R"(, "maxWidthMm": null)"},
      {R"(, "maxWidthMm": 150)", ""},
      {R"("checkedAt": "2026-10-16T00:00:00Z")", R"("checkedAt": null)"},
      {R"(, "checkedAt": "2026-10-16T00:00:00Z")", ""},
  };
  for (const auto& c : cases) {
    auto profile = json::read_document(edited(c.from, c.to), read_print_profile);
    ASSERT_TRUE(profile) << c.to << ": " << profile.error().text();
    // The flags are taken from `from` because `to` is empty in two rows. Exactly one flag is true
    // per row: for `, "maxWidthMm": 150` it is max_width, so that member must be empty while the
    // other three must still hold their values.
    const bool safe = c.from.find("afeAreaMm") != std::string_view::npos;
    const bool margin = c.from.find("topMarginHintMm") != std::string_view::npos;
    const bool max_width = c.from.find("maxWidthMm") != std::string_view::npos;
    const bool checked = c.from.find("checkedAt") != std::string_view::npos;
    EXPECT_EQ(profile->safe_area_mm.has_value(), !safe) << c.to;
    EXPECT_EQ(profile->top_margin_hint_mm.has_value(), !margin) << c.to;
    EXPECT_EQ(profile->width_presets.at(0).max_width_mm.has_value(), !max_width) << c.to;
    EXPECT_EQ(profile->source.checked_at.has_value(), !checked) << c.to;
  }
}

TEST(CatalogReaderProfile, ReaderLeavesValueRulesToTheValidation) {
  // Empty lists, integers in number members and an added key all read.
  std::string text = edited(R"(["dtg", "dtf"])", "[]");
  // Edits `text` in place, so the changes accumulate, unlike edited(), which starts over from the
  // sample. Each `from` must occur in the text, as replace() throws at npos.
  const auto replace = [&text](std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace(R"([{"id": "chestEmblem", "label": "Brustemblem", "widthMm": 100, "maxWidthMm": 150}])", "[]");
  replace(R"("warnShare": 0.001)", R"("warnShare": 1)");
  // The unknown key stands in front of id and holds a nested object with a list. Reading id
  // correctly afterwards shows that the whole value was skipped, not just its first token.
  replace(R"("id": "shirtigo-tee-front")",
          R"("notes": {"why": ["any", 1, null]}, "id": "shirtigo-tee-front")");
  auto profile = json::read_document(text, read_print_profile);
  ASSERT_TRUE(profile) << text << "\n" << profile.error().text();
  EXPECT_TRUE(profile->techniques.empty());
  EXPECT_TRUE(profile->width_presets.empty());
  // An integer is accepted for a floating point member, while the reverse, 300.0 for an integer
  // member, is refused.
  EXPECT_EQ(profile->alpha.warn_share, 1.0);
  EXPECT_EQ(profile->default_width_mm, 280.0);  // written as the integer 280
  EXPECT_EQ(profile->id, "shirtigo-tee-front");
}

}  // namespace
}  // namespace veltro
