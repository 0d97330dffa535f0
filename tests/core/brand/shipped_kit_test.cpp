// The brand kit, the templates and the samples that ship in resources/packs.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "brand/kit.hpp"
#include "catalog/builtin.hpp"
#include "core/warning_capture.hpp"
#include "platform/platform.hpp"
#include "templates/project_templates.hpp"
#include "util/overloaded.hpp"
#include "util/percent.hpp"

namespace veltro::brand {
namespace {

namespace fs = std::filesystem;

// The folder comes in as a macro, so the tests read the packs at that path and not a copy in a
// temporary folder.
const fs::path kPacks = VELTRO_PACKS_SOURCE_DIR;

// The shipped file a vxasset URL names; fails the test when there is none.
void expect_served_file(const std::string& url, const std::string& what) {
  // An ASSERT in here leaves only this function. The calling test goes on, so one run reports
  // every broken reference and not just the first.
  const std::string base = platform::scheme_url_base("vxasset");
  ASSERT_EQ(url.rfind(base, 0), 0u) << what << ": " << url;
  // The URL is percent-encoded, so a file name with a space arrives as %20 and has to be decoded
  // before the lookup on disk.
  auto rel = percent_decode_text(url.substr(base.size()));
  ASSERT_TRUE(rel) << what;
  // Without a slash, find gives npos and the whole path counts as the first part, which then has
  // to match one of the folder names.
  const std::string first = rel->substr(0, rel->find('/'));
  EXPECT_TRUE(first == "shared" || first == "mockups" || first == "social" || first == "projects" ||
              first == "samples")
      << what << ": " << *rel;
  EXPECT_TRUE(fs::is_regular_file(kPacks / *rel)) << what << ": " << *rel;
}

// Works for any record with an `id`, so colours, collections and templates share it.
template <class T>
bool has(const std::vector<T>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
}

TEST(ShippedBrandKit, LoadsWithoutWarningAndEveryReferenceResolves) {
  // The capture has to exist before the load: a broken template is skipped with a warning and the
  // kit still loads, so success alone would not show that all of them were read.
  test::WarningCapture log;
  BrandKitSlot slot;
  auto kit = load_kit(kPacks, slot);
  ASSERT_TRUE(kit) << core_error_text(kit.error());
  EXPECT_TRUE(log.warnings().empty()) << ::testing::PrintToString(log.warnings());
  const Brand& brand = (*kit)->brand;

  for (const auto& font : brand.fonts) {
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(font.files.empty()) << font.family;
    for (const auto& file : font.files) expect_served_file(file.url, font.family);
  }
  for (const auto& logo : brand.logos) expect_served_file(logo.url, logo.id);
  // A set drops repeats, so several logos for the same variant still count as one.
  std::set<LogoVariant> variants;
  for (const auto& logo : brand.logos) variants.insert(logo.variant);
  EXPECT_EQ(variants.size(), 2u) << "a logo for light and one for dark backgrounds";

  for (const auto& t : (*kit)->mockup_templates) {
    ASSERT_FALSE(t.variants.empty()) << t.id;
    for (const auto& v : t.variants) {
      // The first three layers are plain strings and must be there. The other four are optional,
      // hence the second dereference in the next loop: one for the pointer, one for the optional.
      for (const auto* layer : {&v.layers.mask, &v.layers.shade, &v.layers.light}) expect_served_file(*layer, t.id);
      for (const auto* layer : {&v.layers.displace, &v.layers.texture, &v.layers.heather, &v.layers.background}) {
        if (*layer) expect_served_file(**layer, t.id);
      }
      // Colour ids are plain text in the template, so a renamed garment colour shows up only
      // through a lookup like this.
      for (const auto& id : v.color_ids) EXPECT_TRUE(has(brand.garment_colors, id)) << t.id << " " << id;
    }
  }
  for (const auto& t : (*kit)->social_templates) {
    ASSERT_TRUE(t.preview_url) << t.id;
    expect_served_file(*t.preview_url, t.id);
    // Only image fills name a file; the other kinds pass without a check.
    auto check_fill = [&](const Fill& fill) {
      if (const auto* image = std::get_if<FillImage>(&fill)) expect_served_file(image->url, t.id);
    };
    check_fill(t.background);
    for (const auto& layer : t.layers) {
      if (const auto* shape = std::get_if<ShapeLayer>(&layer)) check_fill(shape->fill);
      // A text layer names its font by family, not by an id, so the family is what has to match.
      if (const auto* text = std::get_if<TextLayer>(&layer)) {
        EXPECT_TRUE(std::any_of(brand.fonts.begin(), brand.fonts.end(),
                                [&](const BrandFont& f) { return f.family == text->font_family; }))
            << t.id << " " << text->font_family;
      }
    }
  }
}

TEST(ShippedBrandKit, HoldsEveryIdThePagesAndProjectTemplatesRelyOn) {
  BrandKitSlot slot;
  auto kit = load_kit(kPacks, slot);
  ASSERT_TRUE(kit) << core_error_text(kit.error());
  const Brand& brand = (*kit)->brand;
  for (const char* id : {"schwarz", "weiss"}) EXPECT_TRUE(has(brand.garment_colors, id)) << id;
  for (const char* id : {"nebelbank", "sandstein", "kupfer"}) EXPECT_TRUE(has(brand.collections, id)) << id;
  for (const char* name : {"Papier", "Tinte"}) {
    // The colour may be in any palette; it does not matter which one.
    bool found = false;
    for (const auto& p : brand.palettes) {
      for (const auto& c : p.colors) found = found || c.name == name;
    }
    EXPECT_TRUE(found) << name;
  }
  const auto& mockups = (*kit)->mockup_templates;
  for (const char* id : {"tee-front", "tee-back"}) EXPECT_TRUE(has(mockups, id)) << id;
  EXPECT_TRUE(std::any_of(mockups.begin(), mockups.end(),
                          [](const MockupTemplate& t) { return t.product == PrintProductKind::Hoodie; }));
  // The sets must be equal, so a format without a template fails, and so does a further format
  // that is not listed here.
  std::set<SocialFormat> formats;
  for (const auto& t : (*kit)->social_templates) formats.insert(t.format);
  EXPECT_EQ(formats, (std::set<SocialFormat>{SocialFormat::Post, SocialFormat::PostTall, SocialFormat::Story,
                                             SocialFormat::ReelCover}));

  // Print profiles named by templates exist in the built-in catalog.
  std::set<std::string> profiles;
  const auto catalog = nlohmann::json::parse(builtin_catalog_text());
  for (const auto& p : catalog["printProfiles"]) profiles.insert(p["id"]);
  for (const auto& t : mockups) EXPECT_TRUE(profiles.count(t.print_profile_id)) << t.id;

  // Opened after the kit has loaded, so it holds only the warnings of the project templates.
  test::WarningCapture log;
  const auto projects = templates::load_project_templates(kPacks, std::nullopt);
  EXPECT_TRUE(log.warnings().empty()) << ::testing::PrintToString(log.warnings());
  std::set<templates::TemplateTarget> targets;
  for (const auto& t : projects) {
    targets.insert(t.target);
    // These references are optional; one that is not set is fine, but one that is set must lead
    // somewhere.
    if (t.mockup_template_id) EXPECT_TRUE(has(mockups, *t.mockup_template_id)) << t.id;
    if (t.social_template_id) EXPECT_TRUE(has((*kit)->social_templates, *t.social_template_id)) << t.id;
    if (t.print_profile_id) EXPECT_TRUE(profiles.count(*t.print_profile_id)) << t.id;
    if (t.preview_url) expect_served_file(*t.preview_url, t.id);
  }
  // Counts distinct targets, so many templates for one target do not make up for a target without
  // any.
  EXPECT_EQ(targets.size(), 3u);
  const auto reel = std::find_if(projects.begin(), projects.end(),
                                 [](const templates::TemplateSummary& t) { return t.id == "builtin:reel-kdenlive"; });
  // Must stop the test here, since the lines below read through the iterator.
  ASSERT_NE(reel, projects.end());
  EXPECT_EQ(reel->program_id, "kdenlive");
  EXPECT_EQ(reel->file_extension, "kdenlive");

  std::size_t samples = 0;
  // Counts regular files directly in the folder and does not go into subfolders. If the folder is
  // missing, the iterator throws and the test fails as well.
  for (const auto& entry : fs::directory_iterator(kPacks / "samples")) samples += entry.is_regular_file() ? 1 : 0;
  EXPECT_GT(samples, 0u);
}

}  // namespace
}  // namespace veltro::brand
