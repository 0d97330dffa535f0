/*
 * Reads the brand kit and the template lists through their commands, once from the shipped packs
 * and once from a folder the test fills step by step. The first test fixes the form of the
 * answers, including key order; the second follows one app from a missing file through a broken
 * one to a repaired one. Together they show that a good result stays the same while a failed load
 * is not remembered.
 */
#include "commands/brand.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "util/text.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;

// Replaces only the assets folder; everything else still lies below dir. The assets folder need
// not exist yet.
std::shared_ptr<App> app_with_assets(const test::TempDir& dir, const fs::path& assets) {
  AppOpenParams p = test::test_app_params(dir.path());
  p.assets_dir = assets;
  return test::open_test_app(std::move(p));
}

// Works only with ordered_json, which keeps keys in the order of the text. The plain json type
// sorts them, and every order check would lose its meaning.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

TEST(BrandCommands, AnswerTheShippedKitInItsFixedForm) {
  test::TempDir dir;
  const auto app = app_with_assets(dir, VELTRO_PACKS_SOURCE_DIR);
  ASSERT_NE(app, nullptr);
  shell::Runtime runtime;

  const auto brand = brand_get(*app, runtime);
  ASSERT_TRUE(brand);
  const auto parsed = nlohmann::ordered_json::parse(*brand);
  EXPECT_EQ(keys_of(parsed), (std::vector<std::string>{"collections", "garmentColors", "palettes", "fonts", "logos"}));
  EXPECT_EQ(keys_of(parsed["garmentColors"][0]),
            (std::vector<std::string>{"id", "name", "hex", "textileHex", "providerColorName", "heather", "underbase",
                                      "textOnGarment"}));
  const auto cached = brand_get(*app, runtime);
  ASSERT_TRUE(cached);
  // A repeated call must give the identical text, not just equal content.
  EXPECT_EQ(*cached, *brand);

  const auto mockups = mockup_templates_list(*app, runtime);
  ASSERT_TRUE(mockups);
  const auto mockup_list = nlohmann::ordered_json::parse(*mockups);
  ASSERT_FALSE(mockup_list.empty());
  EXPECT_EQ(keys_of(mockup_list[0]["variants"][0]), (std::vector<std::string>{"exposure", "layers", "colorIds"}));
  EXPECT_EQ(mockup_list[0]["printArea"]["quad"].size(), 4u);

  const auto socials = social_templates_list(*app, runtime);
  ASSERT_TRUE(socials);
  for (const auto& t : nlohmann::ordered_json::parse(*socials)) {
    EXPECT_EQ(keys_of(t), (std::vector<std::string>{"id", "title", "format", "size", "background", "layers",
                                                    "safeZones", "gridCrop", "previewUrl"}));
    // Layers of different types have different keys, so only the leading "type" is common to them
    // and checked.
    for (const auto& layer : t["layers"]) EXPECT_EQ(keys_of(layer).front(), "type");
  }

  const auto templates = templates_list(*app, runtime);
  ASSERT_TRUE(templates);
  const auto template_list = nlohmann::ordered_json::parse(*templates);
  ASSERT_FALSE(template_list.empty());
  for (const auto& t : template_list) {
    EXPECT_EQ(t["id"].get<std::string>().rfind("builtin:", 0), 0u);
    // Counts the keys without naming them, so adding or dropping a field in the answer has to be
    // matched here.
    EXPECT_EQ(t.size(), 14u);
  }
}

TEST(BrandCommands, RejectWithTheLoadersErrorAndReadAgainOnTheNextCall) {
  test::TempDir dir;
  const fs::path assets = dir.path() / "assets";
  const auto app = app_with_assets(dir, assets);
  ASSERT_NE(app, nullptr);
  shell::Runtime runtime;

  // The assets folder does not exist yet, so reading fails with an io error instead of yielding an
  // empty kit.
  const auto missing = brand_get(*app, runtime);
  ASSERT_FALSE(missing);
  const auto io = missing.error().to_value();
  EXPECT_EQ(io["kind"], "io");
  EXPECT_EQ(io["op"], "read");

  const fs::path brand_file = assets / "shared" / "brand" / "brand.json";
  fs::create_directories(brand_file.parent_path());
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the next command reads it. The garment color has an id only, which makes `name` the
  // first field found missing.
  std::ofstream(brand_file) << R"({"collections":[],"garmentColors":[{"id":"x"}],"palettes":[],"fonts":[],"logos":[]})";
  // All three commands depend on brand.json, so a broken kit also stops the two template lists,
  // with the same path in front of the reason.
  for (auto* command : {&brand_get, &mockup_templates_list, &social_templates_list}) {
    const auto broken = (*command)(*app, runtime);
    ASSERT_FALSE(broken);
    const auto value = broken.error().to_value();
    EXPECT_EQ(value["kind"], "packInvalid");
    const std::string reason = value["reason"];
    EXPECT_EQ(reason.rfind(path_text(brand_file) + ": ", 0), 0u) << reason;
    EXPECT_NE(reason.find("missing field `name`"), std::string::npos) << reason;
  }

  std::ofstream(brand_file) << R"({"collections":[],"garmentColors":[],"palettes":[],"fonts":[],"logos":[]})";
  // The same app has already failed on this file several times and must succeed now without being
  // reopened.
  const auto repaired = brand_get(*app, runtime);
  ASSERT_TRUE(repaired);
  EXPECT_EQ(*repaired, R"({"collections":[],"garmentColors":[],"palettes":[],"fonts":[],"logos":[]})");
  // Only brand.json exists below the assets folder. Missing templates are not an error and give an
  // empty list.
  for (auto* command : {&mockup_templates_list, &social_templates_list}) {
    const auto empty = (*command)(*app, runtime);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "[]");
  }
}

}  // namespace
}  // namespace veltro::commands
