/*
 * Checks the reader and writer of the brand record. The first test takes a valid brand, spoils or
 * varies one spot per case and compares the reader's verdict through expect_cases. The second
 * reads a record with shuffled and surplus keys and compares the written text as a whole.
 */
#include "brand/brand_file.hpp"

#include <gtest/gtest.h>

#include "brand/brand_json.hpp"
#include "core/brand/record_cases.hpp"

namespace veltro::brand {
namespace {

using nlohmann::json;
using test::RecordCase;

// Every list holds at least one entry, because the changes in the table reach for element 0.
json valid_brand() {
  return json::parse(R"({
    "collections": [{"id": "nebelbank", "name": "Nebelbank", "hex": "#e4f531"}],
    "garmentColors": [{"id": "schwarz", "name": "Schwarz", "hex": "#141210", "textileHex": "#1a1816",
                       "providerColorName": "Black", "heather": false, "underbase": true, "textOnGarment": "#fff"}],
    "palettes": [{"id": "p", "name": "P", "colors": [{"name": "Papier", "hex": "#efeee9"}]}],
    "fonts": [{"family": "Anybody", "usage": "display", "license": "OFL-1.1",
               "files": [{"url": "u", "weight": 400, "style": "normal"}]}],
    "logos": [{"id": "l", "variant": "light", "url": "u"}]})");
}

// These return references into the record, so a change made through them lands in the copy that
// expect_cases hands over.
json& garment(json& b) { return b["garmentColors"][0]; }
json& font(json& b) { return b["fonts"][0]; }
json& font_file(json& b) { return b["fonts"][0]["files"][0]; }

TEST(BrandReader, RefusesWhatTheRulesRefuseAndTakesTheRest) {
  // The error text only has to occur in the message, so an empty one asks for a refusal and leaves
  // the wording open. Whole numbers must be written as such: 400.0 is refused, and 4294967296 is
  // one more than a u32 holds. A choice may also be given as an object with its name as the key
  // and null as the value. A record may be an array of its values in declared order, but then all
  // eight must be there, even the optional one.
  const std::vector<RecordCase> cases = {
      {"complete", [](json&) {}, std::nullopt},
      {"five empty lists",
       [](json& b) {
         // `v` refers to the value inside the record, so the assignment replaces each list in
         // place.
         for (auto& [k, v] : b.items()) v = json::array();
       },
       std::nullopt},
      {"no collections", [](json& b) { b.erase("collections"); }, "missing field `collections`"},
      {"collections null", [](json& b) { b["collections"] = nullptr; }, "invalid type: null"},
      {"capital G", [](json& b) { b["GarmentColors"] = b["garmentColors"]; b.erase("garmentColors"); },
       "missing field `garmentColors`"},
      {"no provider name", [](json& b) { garment(b).erase("providerColorName"); }, std::nullopt},
      {"provider name null", [](json& b) { garment(b)["providerColorName"] = nullptr; }, std::nullopt},
      {"heather as text", [](json& b) { garment(b)["heather"] = "true"; }, "expected a boolean"},
      {"heather as 1", [](json& b) { garment(b)["heather"] = 1; }, "expected a boolean"},
      {"no underbase", [](json& b) { garment(b).erase("underbase"); }, "missing field `underbase`"},
      {"weight 400.0", [](json& b) { font_file(b)["weight"] = 400.0; }, "expected u32"},
      {"weight -100", [](json& b) { font_file(b)["weight"] = -100; }, "expected u32"},
      {"weight 2^32", [](json& b) { font_file(b)["weight"] = 4294967296ULL; }, "expected u32"},
      {"usage Display", [](json& b) { font(b)["usage"] = "Display"; }, "unknown variant `Display`"},
      {"usage bold", [](json& b) { font(b)["usage"] = "bold"; }, "unknown variant `bold`"},
      {"usage as object", [](json& b) { font(b)["usage"] = json{{"mono", nullptr}}; }, std::nullopt},
      {"usage object with a value", [](json& b) { font(b)["usage"] = json{{"mono", true}}; }, ""},
      {"license MIT", [](json& b) { font(b)["license"] = "MIT"; }, "unknown variant `MIT`"},
      {"style oblique", [](json& b) { font_file(b)["style"] = "oblique"; }, "unknown variant `oblique`"},
      {"logo without url", [](json& b) { b["logos"][0].erase("url"); }, "missing field `url`"},
      {"comment in a palette", [](json& b) { b["palettes"][0]["comment"] = {1, 2}; }, std::nullopt},
      {"garment as its eight values",
       [](json& b) { garment(b) = json::array({"a", "A", "#000", "#000", nullptr, false, true, "#fff"}); },
       std::nullopt},
      {"garment as seven values",
       [](json& b) { garment(b) = json::array({"a", "A", "#000", "#000", nullptr, false, true}); },
       "invalid length 7"},
      {"fonts and logos both faulty, fonts first",
       [](json& b) {
         // Two faults at once: the message must name the font's, which shows that reading stops
         // there and does not get to the logo.
         font(b)["usage"] = "wide";
         b["logos"][0]["variant"] = "grey";
       },
       "unknown variant `wide`"},
  };
  test::expect_cases(valid_brand(), cases, read_brand);
}

TEST(BrandReader, WritesBackEveryKeyInDeclaredOrder) {
  json value = valid_brand();
  garment(value).erase("providerColorName");
  // Keys of the file in another order come out in declared order.
  value["garmentColors"][0] = json::parse(R"({"textOnGarment": "#fff", "underbase": true, "heather": false,
      "textileHex": "#1a1816", "hex": "#141210", "name": "Schwarz", "id": "schwarz", "extra": 1})");
  auto brand = test::read_value(value, read_brand);
  ASSERT_TRUE(brand) << brand.error().text();
  // A key that is left out reads as an empty optional, which the writer below turns into null
  // instead of dropping the key.
  EXPECT_FALSE(brand->garment_colors[0].provider_color_name);
  veltro::json::Writer w;
  write_brand(w, *brand);
  // Comparing the full text pins key order, spacing and the absence of `extra` all at once.
  EXPECT_EQ(w.text(),
            R"({"collections":[{"id":"nebelbank","name":"Nebelbank","hex":"#e4f531"}],)"
            R"("garmentColors":[{"id":"schwarz","name":"Schwarz","hex":"#141210","textileHex":"#1a1816",)"
            R"("providerColorName":null,"heather":false,"underbase":true,"textOnGarment":"#fff"}],)"
            R"("palettes":[{"id":"p","name":"P","colors":[{"name":"Papier","hex":"#efeee9"}]}],)"
            R"("fonts":[{"family":"Anybody","usage":"display","license":"OFL-1.1",)"
            R"("files":[{"url":"u","weight":400,"style":"normal"}]}],)"
            R"("logos":[{"id":"l","variant":"light","url":"u"}]})");
}

}  // namespace
}  // namespace veltro::brand
