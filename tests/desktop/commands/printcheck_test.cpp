/*
 * Tests the print check commands through the JSON text they answer. The profile list is compared
 * key by key with the built-in catalog text, so the catalog itself supplies the expected values.
 * The analyze tests write small PNG files into a temporary folder, register them as file handles
 * and send the handle id together with a profile id. A file must therefore be written and
 * registered before its request can be built.
 */
#include "commands/printcheck.hpp"

#include <gtest/gtest.h>

#include "../../core/printcheck/image_writers.hpp"
#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "catalog/builtin.hpp"

namespace veltro::commands {
namespace {

TEST(PrintProfilesListCommand, AnswersTheCatalogProfilesInDocumentOrderAndForm) {
  test::TempDir dir;
  const auto app = test::open_test_app(dir);
  ASSERT_NE(app, nullptr);
  const auto reply = print_profiles_list(*app);
  ASSERT_TRUE(reply);
  // Same keys in the same order as the document; numbers compare by value.
  const auto got = nlohmann::ordered_json::parse(*reply);
  const auto doc = nlohmann::ordered_json::parse(builtin_catalog_text())["printProfiles"];
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0]["id"], "shirtigo-tee-front");
  for (std::size_t i = 0; i < doc.size(); ++i) {
    std::vector<std::string> keys, doc_keys;
    for (const auto& [k, v] : got[i].items()) keys.push_back(k);
    for (const auto& [k, v] : doc[i].items()) doc_keys.push_back(k);
    EXPECT_EQ(keys.size(), 23u);
    // The reply carries all 23 keys for each profile, while the document may have fewer. Dropping
    // the keys the document lacks leaves two lists that must agree in order as well as in content.
    std::erase_if(keys, [&](const std::string& k) { return !doc[i].contains(k); });
    EXPECT_EQ(keys, doc_keys) << i;
    // The document leaves out what it does not have; the reply writes null.
    for (const auto& [k, v] : doc[i].items()) EXPECT_EQ(got[i][k], v) << i << " " << k;
  }
  // Searched in the raw text because parsed numbers compare by value: after parsing, 330 and 330.0
  // would be equal and the written form would go unchecked.
  for (const char* part : {R"("printAreaMm":{"width":330.0,"height":450.0})", R"("targetDpi":300,)",
                           R"("maxFileBytes":67108864,)", R"("warnShare":0.001,)", R"("provider":"shirtigo")",
                           R"("exportProfile":"adobeRgb")"}) {
    EXPECT_NE(reply->find(part), std::string::npos) << part;
  }
  const auto& sleeve = got[2];
  EXPECT_TRUE(sleeve["safeAreaMm"].is_null());
  EXPECT_TRUE(sleeve["topMarginHintMm"].is_null());
  EXPECT_TRUE(sleeve["widthPresets"].empty());
}

class PrintAnalyzeCommand : public ::testing::Test {
 protected:
  // dir_ is declared before app_, so the folder already exists when this initialiser passes its
  // path on.
  PrintAnalyzeCommand() : app_(test::open_test_app(params(dir_))) {}
  // The shipped brand kit answers the garment colours.
  static AppOpenParams params(const test::TempDir& dir) {
    AppOpenParams p = test::test_app_params(dir.path());
    p.assets_dir = VELTRO_PACKS_SOURCE_DIR;
    return p;
  }
  test::TempDir dir_;
  std::shared_ptr<App> app_;
  shell::Runtime runtime_;
};

TEST_F(PrintAnalyzeCommand, AnswersTheReportOrTheErrorOfTheFirstFailedStep) {
  const auto path = dir_.path() / "motiv.png";
  std::vector<std::uint8_t> rgba(64 * 64 * 4, 0);
  // Byte 3 of each pixel is its alpha, so rows 16 to 47 become opaque black and the rest stays
  // transparent. The first opaque row gives the bounds their y of 16.
  for (std::size_t i = 16 * 64 * 4; i < 48 * 64 * 4; i += 4) rgba[i + 3] = 255;
  test::write_rgba_png(path, 64, 64, rgba);
  auto info = register_file_handle(app_->file_handles, path, FileSource::Dialog);
  ASSERT_TRUE(info);

  const auto ok = printcheck_analyze(*app_, runtime_,
                                     R"({"handleId":")" + info->id + R"(","profileId":"shirtigo-tee-front"})");
  ASSERT_TRUE(ok);
  const auto report = nlohmann::ordered_json::parse(*ok);
  EXPECT_EQ(report["file"]["name"], "motiv.png");
  EXPECT_EQ(report["technique"], "dtg");
  EXPECT_EQ(report["bounds"]["y"], 16.0);
  EXPECT_EQ(report["verdict"], "error");
  // The request named no garment colour, so the report has no garment part.
  EXPECT_TRUE(report["garment"].is_null());

  const auto on_black = printcheck_analyze(
      *app_, runtime_,
      R"({"handleId":")" + info->id + R"(","profileId":"shirtigo-tee-front","garmentColorId":"schwarz"})");
  ASSERT_TRUE(on_black);
  const auto black = nlohmann::ordered_json::parse(*on_black)["garment"];
  EXPECT_EQ(black["colorId"], "schwarz");
  EXPECT_EQ(black["underbase"], true);

  struct Case {
    std::string req;
    std::string kind;
  };
  // The handle x is never registered, yet the third case fails on its technique: that is checked
  // before the handle is looked up. The second case uses a registered handle and a known profile,
  // so its notFound comes from the colour id.
  const std::vector<Case> cases = {
      {R"({"handleId":"x","profileId":"nope"})", "notFound"},
      {R"({"handleId":")" + info->id + R"(","profileId":"shirtigo-tee-front","garmentColorId":"white"})",
       "notFound"},
      {R"({"handleId":"x","profileId":"shirtigo-hoodie-back-inside","technique":"dtg"})", "invalidInput"},
  };
  for (const Case& c : cases) {
    const auto r = printcheck_analyze(*app_, runtime_, c.req);
    ASSERT_FALSE(r) << c.req;
    const auto* error = std::get_if<AppError>(&r.error().v);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(r.error().to_value()["kind"], c.kind) << c.req;
  }
  // Without profileId the request does not parse, and the error is plain text instead of an
  // AppError.
  const auto unreadable = printcheck_analyze(*app_, runtime_, R"({"handleId":"x"})");
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(std::holds_alternative<std::string>(unreadable.error().v));

  // Undecodable content is the decoder's error.
  test::write_file_bytes(dir_.path() / "kaputt.png", "\x89PNG\r\n\x1a\nkaputt");
  // The file starts with the PNG signature but goes on with plain text, so it fails only once it
  // is decoded.
  auto broken = register_file_handle(app_->file_handles, dir_.path() / "kaputt.png", FileSource::Dialog);
  const auto r = printcheck_analyze(*app_, runtime_,
                                    R"({"handleId":")" + broken->id + R"(","profileId":"shirtigo-tee-front"})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_value()["kind"], "imageDecode");
}

}  // namespace
}  // namespace veltro::commands
