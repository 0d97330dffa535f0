/*
 * Covers the texts that accompany an exported PNG: its default and numbered file names, and the
 * JSON sidecar with the placement data. The name tests feed stems, widths and placements through
 * the naming functions and compare whole strings, so any change in rounding, separators or
 * shortening shows up. The sidecar tests follow the data from a print profile through
 * build_placement_sidecar to the serialised text, then write it to a temporary folder. Name and
 * sidecar belong together, because the sidecar path is derived from the PNG path.
 */
#include "printcheck/export_names.hpp"

#include <gtest/gtest.h>

#include "core/printcheck/print_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "json/reader.hpp"
#include "paths/names.hpp"
#include "printcheck/placement_sidecar.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

TEST(PrintFileNames, DefaultNames) {
  struct Case {
    std::string stem;
    PrintProductKind product;
    PrintPlacement placement;
    double width;
    ExportArea mode;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"motiv", PrintProductKind::Tee, PrintPlacement::Front, 280, ExportArea::Trimmed,
       "motiv_tee-front_280mm_300dpi.png"},
      {"motiv", PrintProductKind::Tee, PrintPlacement::Front, 279.96, ExportArea::Trimmed,
       "motiv_tee-front_280mm_300dpi.png"},
      {"motiv", PrintProductKind::Tee, PrintPlacement::Front, 280.05, ExportArea::Trimmed,
       "motiv_tee-front_280.1mm_300dpi.png"},
      {"motiv", PrintProductKind::Tee, PrintPlacement::Back, 12.5, ExportArea::Trimmed,
       "motiv_tee-back_12.5mm_300dpi.png"},
      {"motiv", PrintProductKind::Hoodie, PrintPlacement::SleeveLeft, 90, ExportArea::FullArea,
       "motiv_hoodie-sleeve-left_flaeche_300dpi.png"},
      {"motiv", PrintProductKind::Hoodie, PrintPlacement::BackInside, 0, ExportArea::Trimmed,
       "motiv_hoodie-back-inside_0mm_300dpi.png"},
      {"motiv", PrintProductKind::Tee, PrintPlacement::SleeveRight, -5, ExportArea::Trimmed,
       "motiv_tee-sleeve-right_-5mm_300dpi.png"},
      {"a/b:c", PrintProductKind::Tee, PrintPlacement::Front, 100, ExportArea::Trimmed,
       "a-b-c_tee-front_100mm_300dpi.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(default_print_file_name(c.stem, c.product, c.placement, c.width, c.mode), c.expected) << c.stem;
  }
}

// A long stem used to be cut together with its ending, leaving a name without
// ".png"; the stem gives way now, also for numbered names and multi-byte text.
TEST(PrintFileNames, LongStemsKeepTheirEnding) {
  // The stems and words combine to between 150 and 282 bytes, mixing one- to four-byte characters
  // so that the cut can fall inside a character.
  for (const std::string& stem : {std::string(200, 'x'), std::string(119, 'y'), std::string(70, 'z') + "ä€😀ö"}) {
    for (const std::string& word : {std::string(80, 'a') + "ä", std::string(60, 'b') + "€€€"}) {
      const std::string long_stem = stem + word;
      const std::string name =
          default_print_file_name(long_stem, PrintProductKind::Tee, PrintPlacement::Front, 280, ExportArea::Trimmed);
      EXPECT_LE(name.size(), kMaxExportNameBytes);
      EXPECT_TRUE(name.ends_with("_tee-front_280mm_300dpi.png")) << name;
      // Sanitising a finished name must change nothing; otherwise a later pass could shorten it
      // again and damage the ending.
      EXPECT_EQ(sanitize_file_name(name), name);
      // The counter needs extra bytes, so the stem of a name already near the limit has to shrink
      // again to make room for " (12)".
      const std::string numbered = numbered_file_name(name, 12);
      EXPECT_LE(numbered.size(), kMaxExportNameBytes);
      EXPECT_TRUE(numbered.ends_with(" (12).png")) << numbered;
      EXPECT_EQ(sanitize_file_name(numbered), numbered);
    }
  }
}

// The counter goes before the last extension, or at the end when there is none. A name that is
// just ".png" counts as a stem without an extension. A path with no file name, such as "/", yields
// the fallback. In the cut_utf8 case "ä" occupies bytes two and three, so a limit of two bytes
// drops it whole.
TEST(PrintFileNames, NumberedNamesAndStems) {
  EXPECT_EQ(numbered_file_name("motiv_tee-front_280mm_300dpi.png", 2), "motiv_tee-front_280mm_300dpi (2).png");
  EXPECT_EQ(numbered_file_name("druck", 3), "druck (3)");
  EXPECT_EQ(numbered_file_name(".png", 2), ".png (2)");
  EXPECT_EQ(file_stem_text("/a/druck.final.png", "motiv"), "druck.final");
  EXPECT_EQ(file_stem_text("/a/.png", "motiv"), ".png");
  EXPECT_EQ(file_stem_text("/a/ohne", "motiv"), "ohne");
  EXPECT_EQ(file_stem_text("/", "motiv"), "motiv");
  EXPECT_EQ(cut_utf8("aä", 2), "a");
}

// Just the last extension is replaced, so "druck.final.png" keeps ".final". For ".png" nothing
// counts as an extension and the suffix is appended.
TEST(PlacementSidecar, PathsBesideThePng) {
  EXPECT_EQ(placement_sidecar_path("/o/motiv_tee-front_280mm_300dpi.png"),
            std::filesystem::path("/o/motiv_tee-front_280mm_300dpi.shirtigo.json"));
  EXPECT_EQ(placement_sidecar_path("/o/druck.final.png"), std::filesystem::path("/o/druck.final.shirtigo.json"));
  EXPECT_EQ(placement_sidecar_path("/o/.png"), std::filesystem::path("/o/.png.shirtigo.json"));
}

// The whole text is compared, which pins key order, indentation and the final newline as well as
// the values. The width is rounded to two decimals (169.33333333 to 169.33), and whole numbers
// keep a decimal, as in 0.0. The placement is spelled "sleeve_left" here but "sleeve-left" in file
// names. The creation time is passed in, which keeps the output repeatable.
TEST(PlacementSidecar, LayoutAndValues) {
  PrintProfile profile = test::tee_front_profile();
  profile.product.provider_product_id = "organic-shirt";
  profile.placement = PrintPlacement::SleeveLeft;
  const PlacementSidecar s = build_placement_sidecar(profile, 169.33333333, 0.0, -12.5, 2000, 1500,
                                                     PrintTechnique::Dtf, ColorProfile::Srgb, "a.png",
                                                     std::string(64, 'f'), "2026-01-02T03:04:05Z");
  EXPECT_EQ(placement_sidecar_json(s),
            "{\n"
            "  \"formatVersion\": 1,\n"
            "  \"provider\": \"shirtigo\",\n"
            "  \"product\": \"organic-shirt\",\n"
            "  \"processingarea_type\": \"sleeve_left\",\n"
            "  \"processingmethod\": \"dtf\",\n"
            "  \"width_mm\": 169.33,\n"
            "  \"offset_top_mm\": 0.0,\n"
            "  \"offset_center_mm\": -12.5,\n"
            "  \"force_position\": false,\n"
            "  \"file\": \"a.png\",\n"
            "  \"sha256\": \"" + std::string(64, 'f') + "\",\n"
            "  \"widthPx\": 2000,\n"
            "  \"heightPx\": 1500,\n"
            "  \"colorProfile\": \"srgb\",\n"
            "  \"createdBy\": \"Veltro Studio 0.1.0\",\n"
            "  \"createdAt\": \"2026-01-02T03:04:05Z\"\n"
            "}\n");
  EXPECT_DOUBLE_EQ(build_placement_sidecar(profile, 280, 0, 0, 1, 1, PrintTechnique::Dtg, ColorProfile::Srgb, "", "",
                                           "")
                       .width_mm,
                   280.0);
}

TEST(PlacementSidecar, WriteReplacesAndReportsFailures) {
  test::TempDir dir;
  const auto path = dir.path() / "a.shirtigo.json";
  // The old content "alt" is not valid JSON, so the parse below would fail if it had survived the
  // write.
  ASSERT_TRUE(write_atomic(path, "alt"));
  PlacementSidecar s;
  s.file = "a.png";
  ASSERT_TRUE(write_placement_json(path, s));
  auto text = read_file(path);
  ASSERT_TRUE(text);
  EXPECT_TRUE(json::parse_value(*text));
  // A file where the folder should be.
  ASSERT_TRUE(write_atomic(dir.path() / "blocker", "x"));
  // A regular file cannot act as a parent folder, so the write has to fail, and the error must
  // arrive as an IoError.
  auto failed = write_placement_json(dir.path() / "blocker" / "b.shirtigo.json", s);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<IoError>(failed.error().v));
}

}  // namespace
}  // namespace veltro
