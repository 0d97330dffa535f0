/*
 * Checks how relative file references in brand, mockup and social JSON become vxasset URLs. The
 * first two tests cover the path helpers with tables of input and expected text, the last one the
 * three rewrite functions, which change a parsed JSON value in place. Expected values are written
 * without the URL base, which `encoded` checks and cuts off.
 */
#include "brand/asset_refs.hpp"

#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace veltro::brand {
namespace {

// The part of a vxasset URL after the scheme's base.
std::string encoded(const std::string& url) {
  // The base is asked from the platform layer, so the expected texts in the tables need not spell
  // it out.
  const std::string base = platform::scheme_url_base("vxasset");
  EXPECT_EQ(url.rfind(base, 0), 0u) << url;
  return url.substr(base.size());
}

TEST(AssetUrl, EncodesTheRelativePathByteForByte) {
  struct Case {
    std::string prefix, rel, want;
  };
  // Slashes and the characters ~ _ - . stay, while space, plus, colon and backslash are escaped,
  // and a two-byte UTF-8 letter gives two escapes. One leading slash is dropped only when the
  // prefix is empty; with a prefix it stays and gives a double slash.
  const std::vector<Case> cases = {
      {"", "shared/brand/logo light.svg", "shared/brand/logo%20light.svg"},
      {"", "shared/gr\xC3\xBC" "n+blau~_-.png", "shared/gr%C3%BCn%2Bblau~_-.png"},
      {"", "/a.png", "a.png"},
      {"social/post-1", "/a.png", "social/post-1//a.png"},
      {"", "", ""},
      {"social/post-1", "", "social/post-1/"},
      {"social/post-1", "https://x.y/a.png", "social/post-1/https%3A//x.y/a.png"},
      {"mockups/a", "..\\b.png", "mockups/a/..%5Cb.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoded(asset_url(join_asset_path(c.prefix, c.rel))), c.want) << c.prefix << " | " << c.rel;
  }
}

TEST(ResolveLayerPath, TakesOnlyTheCommonFormOfParentReferences) {
  struct Case {
    std::string prefix, ref, want;
  };
  // Only a reference starting with "../common/" is resolved, by dropping the last part of the
  // prefix: "mockups/tee-front" becomes "mockups". Without the closing slash, or with another
  // folder name, the two parts are simply joined. A prefix of one part or none leaves no leading
  // slash.
  const std::vector<Case> cases = {
      {"mockups/tee-front", "../common/fabric.png", "mockups/common/fabric.png"},
      {"mockups/tee-front", "shade.png", "mockups/tee-front/shade.png"},
      {"mockups/tee-front", "../common/", "mockups/common/"},
      {"mockups/tee-front", "../common", "mockups/tee-front/../common"},
      {"mockups/tee-front", "../other/x.png", "mockups/tee-front/../other/x.png"},
      {"tee-front", "../common/x.png", "common/x.png"},
      {"", "../common/x.png", "common/x.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_layer_path(c.prefix, c.ref), c.want) << c.prefix << " " << c.ref;
}

TEST(RewriteRefs, TurnsFileReferencesIntoUrlsAndLeavesEverythingElse) {
  auto brand = nlohmann::json::parse(R"({
    "fonts": [{"files": [{"file": "shared/f.ttf", "weight": 400}, {"url": "keep"}, {"file": 3},
                         {"file": "shared/g.ttf", "url": "old"}]}, {"files": "x"}, 5],
    "logos": [{"file": "shared/brand/logo light.svg"}, "x"],
    "other": {"file": "shared/not-a-ref.png"}})");
  rewrite_brand_refs(brand);
  const auto& files = brand["fonts"][0]["files"];
  EXPECT_EQ(encoded(files[0]["url"]), "shared/f.ttf");
  EXPECT_FALSE(files[0].contains("file"));
  EXPECT_EQ(files[1]["url"], "keep");
  EXPECT_EQ(files[2], nlohmann::json::object());  // a non-string file is dropped, nothing put in
  // An entry with both keys takes its URL from the file, and the old value is replaced.
  EXPECT_EQ(encoded(files[3]["url"]), "shared/g.ttf");
  EXPECT_EQ(encoded(brand["logos"][0]["url"]), "shared/brand/logo%20light.svg");
  // The key `file` counts only inside font files and logos.
  EXPECT_EQ(brand["other"]["file"], "shared/not-a-ref.png");

  auto mockup = nlohmann::json::parse(R"({"variants": [{"layers": {"mask": "mask.png", "texture": "../common/t.png",
      "background": null, "n": 2}}, {"layers": ["a.png"]}]})");
  rewrite_mockup_refs(mockup, "mockups/tee-front");
  const auto& layers = mockup["variants"][0]["layers"];
  EXPECT_EQ(encoded(layers["mask"]), "mockups/tee-front/mask.png");
  EXPECT_EQ(encoded(layers["texture"]), "mockups/common/t.png");
  EXPECT_TRUE(layers["background"].is_null());
  EXPECT_EQ(layers["n"], 2);
  EXPECT_EQ(mockup["variants"][1]["layers"][0], "a.png");  // the array form stays as written

  auto social = nlohmann::json::parse(R"({"preview": "preview.png", "previewUrl": "old",
      "background": {"type": "image", "url": "bg.png", "fit": "cover"},
      "layers": [{"type": "shape", "fill": {"type": "image", "url": "f.png"}},
                 {"type": "shape", "fill": {"type": "solid", "color": "#fff", "url": "x.png"}},
                 {"type": "shape", "fill": {"type": "image", "url": null}},
                 {"type": "image", "url": "not-a-fill.png"}]})");
  rewrite_social_refs(social, "social/post-1");
  EXPECT_FALSE(social.contains("preview"));
  // The preview moves to another key and overwrites the value that was already there.
  EXPECT_EQ(encoded(social["previewUrl"]), "social/post-1/preview.png");
  EXPECT_EQ(encoded(social["background"]["url"]), "social/post-1/bg.png");
  EXPECT_EQ(encoded(social["layers"][0]["fill"]["url"]), "social/post-1/f.png");
  // A fill is rewritten only when its type is image and its url is a string.
  EXPECT_EQ(social["layers"][1]["fill"]["url"], "x.png");
  EXPECT_TRUE(social["layers"][2]["fill"]["url"].is_null());
  EXPECT_EQ(social["layers"][3]["url"], "not-a-fill.png");

  auto numbered = nlohmann::json::parse(R"({"preview": 3})");
  rewrite_social_refs(numbered, "social/x");
  // A preview that is not a string is removed, and no previewUrl is put in.
  EXPECT_EQ(numbered, nlohmann::json::object());
  auto not_object = nlohmann::json::parse(R"([1, 2])");
  // All three functions get the same array in turn, so the one comparison at the end shows that
  // none of them changes or rejects a value that is not an object.
  rewrite_social_refs(not_object, "social/x");
  rewrite_brand_refs(not_object);
  rewrite_mockup_refs(not_object, "mockups/x");
  EXPECT_EQ(not_object, nlohmann::json::parse("[1, 2]"));
}

}  // namespace
}  // namespace veltro::brand
