/*
 * Checks the reader and writer of mockup templates in the same way as the brand record: a table of
 * single changes to a valid template, then one full round trip. The reader judges form and not
 * sense, so the table also holds odd values that must pass.
 */
#include "brand/mockup_template.hpp"

#include <gtest/gtest.h>

#include "brand/mockup_json.hpp"
#include "core/brand/record_cases.hpp"

namespace veltro::brand {
namespace {

using nlohmann::json;
using test::RecordCase;

// The second corner is written as an array and the others as objects, so that every case also
// reads both forms of a point.
json valid_template() {
  return json::parse(R"({
    "id": "tee-front", "title": "Shirt vorne", "product": "tee", "view": "front",
    "canvas": {"width": 3000, "height": 3750}, "printProfileId": "shirtigo-tee-front",
    "printArea": {"quad": [{"x": 1, "y": 2}, [3, 4], {"x": 5, "y": 6}, {"x": 7, "y": 8}]},
    "displaceStrengthPx": 12,
    "variants": [{"exposure": "light", "layers": {"mask": "m", "shade": "s", "light": "l"}, "colorIds": ["weiss"]}]})");
}

// Both give references into the copy a case may change, not copies of their own.
json& variant(json& t) { return t["variants"][0]; }
json& layers(json& t) { return t["variants"][0]["layers"]; }

TEST(MockupTemplateReader, RefusesWhatTheRulesRefuseAndTakesTheRest) {
  // The quad needs exactly four corners; three and five are both refused with their count. The
  // strength is a floating-point number, so 12, 12.0 and -3 pass while the text "12" does not. A
  // canvas width of 0, an empty variant list and empty colour ids pass as well, so code using a
  // template cannot rely on the reader for these. Layers given as an array need all seven places:
  // six are refused although the missing one could be null.
  const std::vector<RecordCase> cases = {
      {"complete", [](json&) {}, std::nullopt},
      {"background null", [](json& t) { layers(t)["background"] = nullptr; }, std::nullopt},
      {"no light layer", [](json& t) { layers(t).erase("light"); }, "missing field `light`"},
      {"a layer as number", [](json& t) { layers(t)["shade"] = 3; }, "expected a string"},
      {"three corners", [](json& t) { t["printArea"]["quad"].erase(3); }, "invalid length 3"},
      {"five corners", [](json& t) { t["printArea"]["quad"].push_back({{"x", 0}, {"y", 0}}); }, "invalid length 5"},
      {"quad as object", [](json& t) { t["printArea"]["quad"] = json{{"x", 1}}; }, "expected an array"},
      {"point without y", [](json& t) { t["printArea"]["quad"][0].erase("y"); }, "missing field `y`"},
      {"strength 12.0", [](json& t) { t["displaceStrengthPx"] = 12.0; }, std::nullopt},
      {"strength as text", [](json& t) { t["displaceStrengthPx"] = "12"; }, "expected f64"},
      {"negative strength", [](json& t) { t["displaceStrengthPx"] = -3; }, std::nullopt},
      {"canvas width 0", [](json& t) { t["canvas"]["width"] = 0; }, std::nullopt},
      {"product Tee", [](json& t) { t["product"] = "Tee"; }, "unknown variant `Tee`"},
      {"product shirt", [](json& t) { t["product"] = "shirt"; }, "unknown variant `shirt`"},
      {"product as object", [](json& t) { t["product"] = json{{"hoodie", nullptr}}; }, std::nullopt},
      {"view side", [](json& t) { t["view"] = "side"; }, "unknown variant `side`"},
      {"exposure medium", [](json& t) { variant(t)["exposure"] = "medium"; }, "unknown variant `medium`"},
      {"no variants", [](json& t) { t["variants"] = json::array(); }, std::nullopt},
      {"empty colour ids", [](json& t) { variant(t)["colorIds"] = json::array(); }, std::nullopt},
      {"a colour id as number", [](json& t) { variant(t)["colorIds"] = {1}; }, "expected a string"},
      {"no strength", [](json& t) { t.erase("displaceStrengthPx"); }, "missing field `displaceStrengthPx`"},
      {"ColorIds", [](json& t) { variant(t)["ColorIds"] = variant(t)["colorIds"]; variant(t).erase("colorIds"); },
       "missing field `colorIds`"},
      {"notes in a variant", [](json& t) { variant(t)["notes"] = {{"a", 1}}; }, std::nullopt},
      {"layers as their seven values",
       [](json& t) { layers(t) = json::array({"m", "s", "l", nullptr, nullptr, nullptr, nullptr}); }, std::nullopt},
      {"layers as six values", [](json& t) { layers(t) = json::array({"m", "s", "l", nullptr, nullptr, nullptr}); },
       "invalid length 6"},
  };
  test::expect_cases(valid_template(), cases, read_mockup_template);
}

TEST(MockupTemplateReader, WritesAllLayerKeysAndCanvasNumbersAsDoubles) {
  json value = valid_template();
  // Other choices than in the valid template, so that the second product and view are also read
  // and written back.
  value["product"] = "hoodie";
  value["view"] = "back";
  // The keys stand out of order and the four optional layers are left out, which the written text
  // has to make good.
  variant(value) = json::parse(R"({"colorIds": ["schwarz"], "layers": {"light": "l", "mask": "m", "shade": "s"},
                                    "exposure": "dark"})");
  auto t = test::read_value(value, read_mockup_template);
  ASSERT_TRUE(t) << t.error().text();
  // The corner given as [3, 4] must arrive as x = 3 and y = 4.
  EXPECT_EQ(t->print_area.quad[1], (Point{3, 4}));
  veltro::json::Writer w;
  write_mockup_template(w, *t);
  // Canvas, corners and strength were given as whole numbers and come out with a decimal point,
  // 3000 as 3000.0, because they are held as doubles. Layers that were left out appear as null in
  // their declared place.
  EXPECT_EQ(w.text(),
            R"({"id":"tee-front","title":"Shirt vorne","product":"hoodie","view":"back",)"
            R"("canvas":{"width":3000.0,"height":3750.0},"printProfileId":"shirtigo-tee-front",)"
            R"("printArea":{"quad":[{"x":1.0,"y":2.0},{"x":3.0,"y":4.0},{"x":5.0,"y":6.0},{"x":7.0,"y":8.0}]},)"
            R"("displaceStrengthPx":12.0,"variants":[{"exposure":"dark","layers":{"mask":"m","shade":"s","light":"l",)"
            R"("displace":null,"texture":null,"heather":null,"background":null},"colorIds":["schwarz"]}]})");
}

}  // namespace
}  // namespace veltro::brand
