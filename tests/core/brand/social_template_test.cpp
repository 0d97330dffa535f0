/*
 * Checks the reader and writer for social templates from both ends. The reader test starts from
 * one valid JSON template, applies a small edit per case and states either that the result is
 * still accepted or which text the error must contain. The writer test reads an edited template,
 * writes it back and compares the whole output, so key order, number spelling and the filling in
 * of absent keys are all pinned. Both tests share valid_template() and the layer accessors, which
 * depend on the order of its layers.
 */
#include "brand/social_template.hpp"

#include <gtest/gtest.h>

#include "brand/social_json.hpp"
#include "core/brand/record_cases.hpp"

namespace veltro::brand {
namespace {

using nlohmann::json;
using test::RecordCase;

// One layer of each type the tests use, in an order that later edits address by index. The image
// rect is an array and the text rect an object, so the unedited template already covers both
// spellings of a rectangle. gridCrop and previewUrl are left out on purpose, because the first
// case needs them absent.
json valid_template() {
  return json::parse(R"({
    "id": "post-1", "title": "Post", "format": "post", "size": {"width": 1080, "height": 1350},
    "background": {"type": "solid", "color": "#efeee9"},
    "layers": [
      {"type": "image", "id": "bild", "slot": "bild", "rect": [0, 0, 10, 10], "fit": "cover", "radiusPx": 0,
       "required": true},
      {"type": "text", "id": "titel", "slot": "titel", "rect": {"x": 1, "y": 2, "width": 3, "height": 4},
       "fontFamily": "Anybody", "fontWeight": 700, "sizePx": 64, "minSizePx": 32, "lineHeight": 1.1,
       "letterSpacingEm": 0, "color": "#0d0d0d", "align": "left", "valign": "top", "transform": "none",
       "maxLines": 2, "defaultText": "Neu"},
      {"type": "shape", "id": "s", "rect": [0, 0, 1, 1], "fill": {"type": "solid", "color": "#000"},
       "radiusPx": 0, "opacity": 1},
      {"type": "logo", "id": "logo", "rect": [0, 0, 1, 1], "variant": "dark"},
      {"type": "grain", "id": "g", "opacity": 0.1, "seed": 7},
      {"type": "scanlines", "id": "l", "opacity": 0.1, "spacingPx": 4}],
    "safeZones": [{"x": 0, "y": 0, "width": 1080, "height": 120}]})");
}

// These return references into the given template, so an edit through them changes that template
// itself. The indices 0, 1 and 2 follow the layer order in valid_template(); inserting a layer
// there in front would silently point the edits at another layer.
json& image(json& t) { return t["layers"][0]; }
json& text(json& t) { return t["layers"][1]; }
json& shape(json& t) { return t["layers"][2]; }

// A case with std::nullopt must be accepted; otherwise the text is the expected error. The edits
// are written against the intact template: "empty lists" empties the layers that later cases
// index, so edits must not pile up.
TEST(SocialTemplateReader, RefusesWhatTheRulesRefuseAndTakesTheRest) {
  // Names of variants and keys are matched with exact case. Integers as a variant are taken in one
  // place: a shape fill with type 0 passes as an index and 3 is out of range, while type 0 on the
  // background and type 1 on a layer are type errors. Fields of u32 refuse 2.0, -1 and 4294967296
  // (one past the maximum), whereas sizePx takes 64 and 64.0 alike. Unknown keys are ignored, so a
  // solid fill may carry an angle.
  const std::vector<RecordCase> cases = {
      {"complete, no grid crop or preview", [](json&) {}, std::nullopt},
      {"grid crop null", [](json& t) { t["gridCrop"] = nullptr; }, std::nullopt},
      {"empty lists", [](json& t) { t["layers"] = t["safeZones"] = json::array(); }, std::nullopt},
      {"no safe zones", [](json& t) { t.erase("safeZones"); }, "missing field `safeZones`"},
      {"safe zones null", [](json& t) { t["safeZones"] = nullptr; }, "invalid type: null"},
      {"SafeZones", [](json& t) { t["SafeZones"] = t["safeZones"]; t.erase("safeZones"); }, "missing field `safeZones`"},
      {"width as text", [](json& t) { t["size"]["width"] = "1080"; }, "expected f64"},
      {"format Story", [](json& t) { t["format"] = "Story"; }, "unknown variant `Story`"},
      {"format reel", [](json& t) { t["format"] = "reel"; }, "unknown variant `reel`"},
      {"format postTall", [](json& t) { t["format"] = "postTall"; }, std::nullopt},
      {"solid without colour", [](json& t) { t["background"].erase("color"); }, "missing field `color`"},
      {"solid with an angle", [](json& t) { t["background"]["angleDeg"] = 3; }, std::nullopt},
      {"background Solid", [](json& t) { t["background"]["type"] = "Solid"; }, "unknown variant `Solid`"},
      {"background gradient", [](json& t) { t["background"]["type"] = "gradient"; }, "unknown variant `gradient`"},
      {"background type 0", [](json& t) { t["background"]["type"] = 0; }, "invalid type: integer `0`"},
      {"background without type", [](json& t) { t["background"].erase("type"); }, "missing field `type`"},
      {"shape fill type 0", [](json& t) { shape(t)["fill"]["type"] = 0; }, std::nullopt},
      {"shape fill type 3", [](json& t) { shape(t)["fill"]["type"] = 3; }, "expected variant index"},
      {"image fill without fit", [](json& t) { t["background"] = {{"type", "image"}, {"url", "u"}}; },
       "missing field `fit`"},
      {"image fill fit fill", [](json& t) { t["background"] = {{"type", "image"}, {"url", "u"}, {"fit", "fill"}}; },
       "unknown variant `fill`"},
      {"image fill contain", [](json& t) { t["background"] = {{"type", "image"}, {"url", "u"}, {"fit", "contain"}}; },
       std::nullopt},
      {"gradient without stops entries",
       [](json& t) { t["background"] = {{"type", "linearGradient"}, {"angleDeg", 90}, {"stops", json::array()}}; },
       std::nullopt},
      {"stop without at",
       [](json& t) { t["background"] = json::parse(R"({"type":"linearGradient","angleDeg":90,"stops":[{"color":"#000"}]})"); },
       "missing field `at`"},
      {"fill as array", [](json& t) { shape(t)["fill"] = json::array({"linearGradient", 45, json::array()}); },
       std::nullopt},
      {"fill array too short", [](json& t) { shape(t)["fill"] = json::array({"image", "u"}); }, "invalid length"},
      {"fill empty array", [](json& t) { shape(t)["fill"] = json::array(); }, "missing field `type`"},
      {"layer without type", [](json& t) { image(t).erase("type"); }, "missing field `type`"},
      {"layer Image", [](json& t) { image(t)["type"] = "Image"; }, "unknown variant `Image`"},
      {"layer video", [](json& t) { image(t)["type"] = "video"; }, "unknown variant `video`"},
      {"layer type 1", [](json& t) { image(t)["type"] = 1; }, "invalid type"},
      {"layer type null", [](json& t) { image(t)["type"] = nullptr; }, "invalid type: null"},
      {"seed 7.5", [](json& t) { t["layers"][4]["seed"] = 7.5; }, std::nullopt},
      {"maxLines 2.0", [](json& t) { text(t)["maxLines"] = 2.0; }, "expected u32"},
      {"maxLines -1", [](json& t) { text(t)["maxLines"] = -1; }, "expected u32"},
      {"maxLines 2^32", [](json& t) { text(t)["maxLines"] = 4294967296ULL; }, "expected u32"},
      {"fontWeight as text", [](json& t) { text(t)["fontWeight"] = "700"; }, "expected u32"},
      {"sizePx 64.0", [](json& t) { text(t)["sizePx"] = 64.0; }, std::nullopt},
      {"no default text", [](json& t) { text(t).erase("defaultText"); }, "missing field `defaultText`"},
      {"default text null", [](json& t) { text(t)["defaultText"] = nullptr; }, "invalid type: null"},
      {"empty default text", [](json& t) { text(t)["defaultText"] = ""; }, std::nullopt},
      {"required yes", [](json& t) { image(t)["required"] = "yes"; }, "expected a boolean"},
      {"required 1", [](json& t) { image(t)["required"] = 1; }, "expected a boolean"},
      {"unknown key and a fill on a logo", [](json& t) { t["layers"][3]["fill"] = 5; t["layers"][3]["z"] = 1; },
       std::nullopt},
      {"align centre", [](json& t) { text(t)["align"] = "centre"; }, "unknown variant `centre`"},
      {"transform lowercase", [](json& t) { text(t)["transform"] = "lowercase"; }, "unknown variant `lowercase`"},
      {"layer as array", [](json& t) { t["layers"][4] = json::array({"grain", "g", 0.1, 7}); }, std::nullopt},
      {"layer array too long", [](json& t) { t["layers"][4] = json::array({"grain", "g", 0.1, 7, 8}); },
       "invalid length"},
      {"template as nine values",
       [](json& t) {
         // A template may also be an array of its values in field order: id, title, format, size,
         // background, layers, safeZones, gridCrop, previewUrl. The inner {1, 2} becomes a JSON
         // array, while the list of string-keyed pairs becomes an object. The outer json::array
         // keeps the whole list from being taken for anything else.
         t = json::array({"post-1", "P", "story", {1, 2}, {{"type", "solid"}, {"color", "#000"}}, json::array(),
                          json::array(), nullptr, nullptr});
       },
       std::nullopt},
      {"template as eight values",
       [](json& t) {
         // The same array without its last null. An optional key may be missing from an object,
         // but the array form has no names to tell what is absent, so its length must be exactly
         // nine.
         t = json::array({"post-1", "P", "story", {1, 2}, {{"type", "solid"}, {"color", "#000"}}, json::array(),
                          json::array(), nullptr});
       },
       "invalid length 8"},
  };
  test::expect_cases(valid_template(), cases, read_social_template);
}

// Reads first and writes second, so the expected text shows what the round trip normalises rather
// than an echo of the input.
TEST(SocialTemplateReader, WritesTypeFirstAndEveryKey) {
  json value = valid_template();
  value["format"] = "reelCover";
  // The input names type last; the output must still start with it, which shows that the writer
  // uses its own order and not that of the input.
  value["background"] = json::parse(R"({"stops": [], "angleDeg": 90, "type": "linearGradient"})");
  // Both layers are copied into the new array before it replaces the one they came from. The
  // result holds text first and shape second, so text() and shape() no longer fit this value
  // afterwards.
  value["layers"] = json::array({text(value), shape(value)});
  auto t = test::read_value(value, read_social_template);
  ASSERT_TRUE(t) << t.error().text();
  veltro::json::Writer w;
  write_social_template(w, *t);
  // Floating-point fields come back with a decimal point even for whole input (1080 becomes
  // 1080.0), while fontWeight and maxLines stay integers. The shape's rect went in as [0, 0, 1, 1]
  // and comes out as an object with named sides. The absent gridCrop and previewUrl are written as
  // null instead of being dropped.
  EXPECT_EQ(w.text(),
            R"({"id":"post-1","title":"Post","format":"reelCover","size":{"width":1080.0,"height":1350.0},)"
            R"("background":{"type":"linearGradient","angleDeg":90.0,"stops":[]},"layers":[)"
            R"({"type":"text","id":"titel","slot":"titel","rect":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},)"
            R"("fontFamily":"Anybody","fontWeight":700,"sizePx":64.0,"minSizePx":32.0,"lineHeight":1.1,)"
            R"("letterSpacingEm":0.0,"color":"#0d0d0d","align":"left","valign":"top","transform":"none",)"
            R"("maxLines":2,"defaultText":"Neu"},)"
            R"({"type":"shape","id":"s","rect":{"x":0.0,"y":0.0,"width":1.0,"height":1.0},)"
            R"("fill":{"type":"solid","color":"#000"},"radiusPx":0.0,"opacity":1.0}],)"
            R"("safeZones":[{"x":0.0,"y":0.0,"width":1080.0,"height":120.0}],"gridCrop":null,"previewUrl":null})");
  // The name lookup is exact, so "Post" fails although "post" exists, and the error must list the
  // accepted names in this order.
  EXPECT_EQ(social_format_from_str("postTall"), SocialFormat::PostTall);
  ASSERT_FALSE(social_format_from_str("Post"));
  EXPECT_NE(social_format_from_str("Post").error().find("`post`, `postTall`, `story`, `reelCover`"), std::string::npos);
}

}  // namespace
}  // namespace veltro::brand
