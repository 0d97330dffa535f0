/*
 * Loads whole brand kits from a temporary asset folder and checks what is kept, what is skipped
 * with a warning and what makes the load fail. A missing or broken brand file ends the load with
 * an error, while a broken template costs only that template. A successful kit is stored in the
 * BrandKitSlot and later loads return the stored one, so each test starts with a fresh slot and
 * folder.
 */
#include "brand/kit.hpp"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "core/warning_capture.hpp"
#include "util/text.hpp"

namespace veltro::brand {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary and closes at the end of the statement, so the text is on disk before
// the next load reads it.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Kept as raw text because the second logo gives `id` twice, which a parsed JSON value could not
// hold. One logo names a file and the other a URL, so both ways in are covered.
constexpr const char* kBrand =
    R"({"collections":[],"garmentColors":[{"id":"schwarz","name":"Schwarz","hex":"#000","textileHex":"#111",)"
    R"("heather":false,"underbase":true,"textOnGarment":"#fff"}],"palettes":[],"fonts":[],)"
    R"("logos":[{"id":"a","variant":"light","file":"shared/brand/logo.svg"},{"id":"a","id":"b","variant":"dark","url":"x"}]})";

// The id is a parameter so that a test can make it differ from the folder name. The shade layer
// points into the common folder, the mask into the template's own.
std::string mockup(const std::string& id) {
  return R"({"id":")" + id +
         R"(","title":"T","product":"tee","view":"front","canvas":[10,10],"printProfileId":"p",)"
         R"("printArea":{"quad":[[0,0],[1,0],[1,1],[0,1]]},"displaceStrengthPx":0,)"
         R"("variants":[{"exposure":"light","layers":{"mask":"m.png","shade":"../common/s.png","light":"l.png"},"colorIds":[]}]})";
}

std::string social(const std::string& id) {
  return R"({"id":")" + id + R"(","title":"T","format":"post","size":[10,10],)"
         R"("background":{"type":"image","url":"bg.png","fit":"cover"},"layers":[],"safeZones":[],"preview":"p.png"})";
}

class BrandKitLoad : public ::testing::Test {
 protected:
  fs::path assets() const { return dir_.path(); }
  fs::path brand_path() const { return dir_.path() / "shared" / "brand" / "brand.json"; }
  test::TempDir dir_;
  BrandKitSlot slot_;
};

TEST_F(BrandKitLoad, FailsWithoutTheBrandFileAndCachesOnceItLoads) {
  auto missing = load_kit(assets(), slot_);
  ASSERT_FALSE(missing);
  // The error is nested: a CoreError holds a SetupError, which holds the IoError. Each pointer is
  // asserted before the next step reads through it.
  const auto* setup = std::get_if<SetupError>(&missing.error().v);
  ASSERT_NE(setup, nullptr);
  const auto* io = std::get_if<IoError>(&setup->v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, brand_path());
  // A failed load must leave the slot empty, or the second call could not succeed once the file
  // exists.
  EXPECT_EQ(slot_.get(), nullptr);

  write(brand_path(), kBrand);
  auto loaded = load_kit(assets(), slot_);
  ASSERT_TRUE(loaded) << core_error_text(loaded.error());
  // The logo's file became its URL; a key given twice counts with its last value.
  EXPECT_EQ((*loaded)->brand.logos[0].url.find("shared/brand/logo.svg") + 21, (*loaded)->brand.logos[0].url.size());
  EXPECT_EQ((*loaded)->brand.logos[1].id, "b");
  // With the brand file gone, the next load can only succeed from the slot, and it must hand out
  // the very same object.
  fs::remove_all(assets() / "shared");
  auto again = load_kit(assets(), slot_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), loaded->get());
}

TEST_F(BrandKitLoad, ABrokenBrandFileFailsWithItsPathAndReadsNoTemplate) {
  // This template is broken too and would give a warning if it were read; the empty log below
  // shows that the brand file's failure comes first.
  write(assets() / "mockups" / "a" / "template.json", "{");
  // The first text is not JSON at all, the second is valid JSON that lacks `logos`; both must end
  // in the same kind of error.
  for (const char* text : {"{", R"({"collections":[],"garmentColors":[],"palettes":[],"fonts":[]})"}) {
    test::WarningCapture log;
    write(brand_path(), text);
    auto broken = load_kit(assets(), slot_);
    ASSERT_FALSE(broken);
    const auto* setup = std::get_if<SetupError>(&broken.error().v);
    ASSERT_NE(setup, nullptr);
    const auto* invalid = std::get_if<SetupError::InvalidPack>(&setup->v);
    ASSERT_NE(invalid, nullptr) << text;
    // Finding the text at position 0 means the message starts with it; what follows the path is
    // left open.
    EXPECT_EQ(invalid->message.rfind(path_text(brand_path()) + ": ", 0), 0u) << invalid->message;
    EXPECT_TRUE(log.warnings().empty());
    EXPECT_EQ(slot_.get(), nullptr);
  }
}

TEST_F(BrandKitLoad, SkipsBrokenTemplatesOfEachKindWithTheirWarnings) {
  write(brand_path(), kBrand);
  // Written in the order b, a, C, so the order expected below has to come from the loader's
  // sorting.
  write(assets() / "mockups" / "b" / "template.json", mockup("b"));
  write(assets() / "mockups" / "a" / "template.json", mockup("a"));
  write(assets() / "mockups" / "C" / "template.json", mockup("C"));
  write(assets() / "mockups" / "kaputt" / "template.json", "{\"id\":");
  write(assets() / "mockups" / "leer" / "template.json", "");
  write(assets() / "mockups" / "falsch" / "template.json", mockup("richtig"));
  write(assets() / "mockups" / "ohne-licht" / "template.json", R"({"id":"ohne-licht","title":"T"})");
  // A folder without a template file, and one where template.json is itself a folder, are passed
  // over without a warning, as are the stray text file and the empty folder under social.
  write(assets() / "mockups" / "common" / "s.png", "");
  fs::create_directories(assets() / "mockups" / "ordner" / "template.json");
  write(assets() / "social" / "post-1" / "template.json", social("post-2"));
  write(assets() / "social" / "post-3" / "template.json", social("post-3"));
  write(assets() / "social" / "schief" / "template.json", R"({"id":"schief","format":"Story"})");
  write(assets() / "social" / "readme.txt", "x");
  fs::create_directories(assets() / "social" / "drafts");

  test::WarningCapture log;
  auto kit = load_kit(assets(), slot_);
  ASSERT_TRUE(kit) << core_error_text(kit.error());
  std::vector<std::string> mockups, socials;
  for (const auto& t : (*kit)->mockup_templates) mockups.push_back(t.id);
  for (const auto& t : (*kit)->social_templates) socials.push_back(t.id);
  // Capital C comes before a and b, so the sorting goes by character code.
  EXPECT_EQ(mockups, (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_EQ(socials, (std::vector<std::string>{"post-3"}));
  // Index 1 is the template `a` in the sorted list.
  const auto& layers = (*kit)->mockup_templates[1].variants[0].layers;
  EXPECT_NE(layers.shade.find("mockups/common/s.png"), std::string::npos) << layers.shade;
  EXPECT_NE(layers.mask.find("mockups/a/m.png"), std::string::npos) << layers.mask;
  const auto& post = (*kit)->social_templates[0];
  EXPECT_NE(post.preview_url.value_or("").find("social/post-3/p.png"), std::string::npos);
  EXPECT_NE(std::get<FillImage>(post.background).url.find("social/post-3/bg.png"), std::string::npos);

  const auto warnings = log.warnings();
  // Four mockup and two social warnings, each group in folder order. Where the end of a message is
  // left open, only its beginning is compared.
  ASSERT_EQ(warnings.size(), 6u) << ::testing::PrintToString(warnings);
  const std::string kaputt = path_text(assets() / "mockups" / "kaputt" / "template.json");
  EXPECT_EQ(warnings[0], "Mockup-Vorlage falsch: id `richtig` passt nicht zum Ordner");
  EXPECT_EQ(warnings[1].rfind("Mockup-Vorlage kaputt übersprungen: Paket ungültig: " + kaputt + ": ", 0), 0u)
      << warnings[1];
  EXPECT_EQ(warnings[2].rfind("Mockup-Vorlage leer übersprungen: Paket ungültig: ", 0), 0u) << warnings[2];
  EXPECT_EQ(warnings[3], "Mockup-Vorlage ohne-licht übersprungen: Paket ungültig: missing field `product`");
  EXPECT_EQ(warnings[4], "Social-Vorlage post-1: id `post-2` passt nicht zum Ordner");
  EXPECT_EQ(warnings[5].rfind("Social-Vorlage schief übersprungen: Paket ungültig: unknown variant `Story`", 0), 0u)
      << warnings[5];
}

TEST_F(BrandKitLoad, ConcurrentFirstLoadsBothSucceedWithEqualKits) {
  write(brand_path(), kBrand);
  write(assets() / "social" / "post-3" / "template.json", social("post-3"));
  // A Result needs a content from the start; this error stays in place, and fails the asserts, if
  // a thread does not get to assign its own.
  Result<SharedBrandKit> first = fail(CoreError{CoreError::Internal{"not run"}});
  Result<SharedBrandKit> second = first;
  std::thread a([&] { first = load_kit(assets(), slot_); });
  std::thread b([&] { second = load_kit(assets(), slot_); });
  a.join();
  b.join();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // The contents are compared, not the pointers, since two loads at the same time may each build a
  // kit.
  EXPECT_EQ((*first)->brand, (*second)->brand);
  EXPECT_EQ((*first)->social_templates, (*second)->social_templates);
  EXPECT_NE(slot_.get(), nullptr);
}

}  // namespace
}  // namespace veltro::brand
