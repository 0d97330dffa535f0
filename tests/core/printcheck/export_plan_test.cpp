/*
 * Holds the export plan, which predicts size or refusal without writing a file, against what a
 * real export of the same source does. Most checks go through agreed(), which computes the plan,
 * runs the export into a temporary directory and compares the two; the tests then compare the plan
 * with numbers or texts of their own. Both sides have to use the same profile, options and
 * garment, or the comparison says nothing. A last test pins the JSON form of a plan and of a
 * refusal.
 */
#include "printcheck/export_plan.hpp"

#include <gtest/gtest.h>

#include "core/printcheck/image_writers.hpp"
#include "core/printcheck/print_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "json/reader.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/export_pipeline.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

using test::filled;
using test::paint;

PrintExportOptions options(double width, bool upscale = false, double top = 0.0, double centre = 0.0,
                           ExportArea mode = ExportArea::Trimmed) {
  PrintExportOptions o;
  o.planned_width_mm = width;
  o.allow_upscale = upscale;
  o.offset_top_mm = top;
  o.offset_center_mm = centre;
  o.mode = mode;
  // agreed() reads the printed width from the sidecar, so each export run here has to write one.
  o.write_placement_json = true;
  return o;
}

// A refusal that belongs to no field shows as "-", so that one string compares field and reason
// together.
std::string refusal_text(const ExportRefusal& r) { return r.field.value_or("-") + ": " + r.reason; }

// The plan for a source file and the export's own run on it, side by side:
// what the plan takes the export writes at the planned size, what it
// refuses the export refuses for the same field and reason.
class ExportPlanTest : public ::testing::Test {
 protected:
  // 600 × 400 with a 400 × 220 visible motif (an opaque block and a soft
  // shadow under it) and one faint speck the box leaves out.
  std::filesystem::path write_source() {
    RgbaImage image = filled(600, 400, {0, 0, 0, 0});
    paint(image, 100, 100, 500, 300, {200, 30, 30, 255});
    paint(image, 100, 300, 500, 320, {0, 0, 0, 128});
    // Sets only the alpha byte of pixel (590, 390). If an alpha of 5 counted as visible, the box
    // would grow from 400 × 220 to 491 × 291 and the expected sizes below would no longer hold.
    image.data[(std::size_t{390} * 600 + 590) * 4 + 3] = 5;
    return write(image, "motiv.png");
  }

  std::filesystem::path write(const RgbaImage& image, const std::string& name) {
    const auto path = dir_.path() / name;
    test::write_rgba_png(path, image.width, image.height, image.data);
    return path;
  }

  // Takes the planning steps in order: the fixes are checked first, before the image is loaded,
  // then the motif box is found and the geometry worked out. The first step that fails gives the
  // refusal, so the order decides which reason is reported when several apply.
  static ExportPlan plan_of(const std::filesystem::path& source, const PrintExportOptions& o,
                            const std::optional<GarmentColor>& garment = std::nullopt) {
    const PrintProfile profile = test::tee_front_profile();
    if (auto fixes = check_export_fixes(o, garment); !fixes) return tl::unexpected(*export_refusal(fixes.error()));
    auto loaded = load_image_checked(source, "motiv", kMaxImagePixels, kMaxDecodeBytes, {});
    EXPECT_TRUE(loaded);
    // An image can load without decoded pixels, as the CMYK JPEG below does. It then gets an empty
    // box, and the flag passed on tells the planner that there was nothing to measure.
    const PixelBox box = loaded->pixels ? export_motif_box(*loaded->pixels, profile.alpha) : PixelBox{};
    auto g = plan_source_export(loaded->pixels.has_value(), box, o, profile.print_area_mm);
    if (!g) return tl::unexpected(*export_refusal(g.error()));
    return *g;
  }

  tl::expected<ExportOutcome, PrintError> export_of(const std::filesystem::path& source, const PrintExportOptions& o,
                                                    const std::optional<GarmentColor>& garment = std::nullopt) {
    ExportWorkOrder order;
    order.source_path = source;
    order.source_name = "motiv";
    // The counter gives each run its own file name, so runs within one test do not meet each
    // other's output.
    order.output_path = dir_.path() / "out" / ("druck" + std::to_string(++runs_) + ".png");
    order.profile = test::tee_front_profile();
    order.garment = garment;
    order.options = o;
    return run_print_export(std::move(order));
  }

  // The plan, checked against the export's run.
  ExportPlan agreed(const std::filesystem::path& source, const PrintExportOptions& o, const std::string& name,
                    const std::optional<GarmentColor>& garment = std::nullopt) {
    const ExportPlan plan = plan_of(source, o, garment);
    auto ran = export_of(source, o, garment);
    // A refused plan needs a refused export with the same field and text. The checks here are
    // EXPECT with explicit returns, as ASSERT cannot be used in a function that returns a value.
    if (!plan) {
      EXPECT_FALSE(ran) << name << ": the export took what the plan refused";
      if (!ran) {
        const auto refusal = export_refusal(ran.error());
        EXPECT_TRUE(refusal) << name;
        if (refusal) EXPECT_EQ(refusal_text(*refusal), refusal_text(plan.error())) << name;
      }
      return plan;
    }
    EXPECT_TRUE(ran) << name << ": the export refused what the plan took";
    if (!ran) return plan;
    EXPECT_EQ(ran->width_px, plan->canvas_width) << name;
    EXPECT_EQ(ran->height_px, plan->canvas_height) << name;
    // The sidecar gives the width printed, to the hundredth.
    auto sidecar = json::parse_value(*read_file(*ran->sidecar_path));
    EXPECT_TRUE(sidecar) << name;
    // Rounding to the hundredth moves a width by at most 0.005 mm.
    if (sidecar) EXPECT_NEAR((*sidecar)["width_mm"].get<double>(), plan->width_mm, 0.005) << name;
    return plan;
  }

  // The exports write into this subdirectory, so it has to exist before the first run.
  void SetUp() override { ASSERT_TRUE(make_dir(dir_.path() / "out")); }

  test::TempDir dir_;
  int runs_ = 0;
};

TEST_F(ExportPlanTest, GeometriesTheExportTakesOrRefuses) {
  const auto source = write_source();
  struct Case {
    std::string name;
    PrintExportOptions o;
    std::string refusal;  // empty: taken
    double width_mm = 0, height_mm = 0;
    std::uint32_t motif_w = 0, motif_h = 0, file_w = 0, file_h = 0;
  };
  // Without upscaling this is the widest the motif can be printed.
  const double own = 400 / 300.0 * 25.4;  // 33.87 mm, the motif's own pixels at 300 dpi
  // At 100 mm the motif needs 100 / 25.4 · 300 = 1181 pixels and 650 rows. The height in mm
  // follows from the rounded rows, 55.03 rather than 55. The full area of 330 × 450 mm gives the
  // file 3898 × 5315 pixels. Limits apply to the printed size, so 400 mm without upscaling is
  // taken. A top offset of 420 plus 55 passes 450, and a 300 mm motif has 15 mm to spare on each
  // side, less than the shift of 20.
  const std::vector<Case> cases = {
      {"fits at its own pixels", options(own), "", own, 220 / 300.0 * 25.4, 400, 220, 400, 220},
      {"upscaling off prints it narrower", options(100), "", own, 220 / 300.0 * 25.4, 400, 220, 400, 220},
      {"upscaling off takes a width beyond the area", options(400), "", own, 220 / 300.0 * 25.4, 400, 220, 400,
       220},
      {"upscaled to the width", options(100, true), "", 100, 650 / 300.0 * 25.4, 1181, 650, 1181, 650},
      {"the full area holds it", options(own, false, 0, 0, ExportArea::FullArea), "", own, 220 / 300.0 * 25.4, 400,
       220, 3898, 5315},
      {"pushed below the area", options(100, true, 420), "offsetTopMm: Motiv ragt unten aus der Druckfläche"},
      {"pushed below the full area", options(own, false, 440, 0, ExportArea::FullArea),
       "offsetTopMm: Motiv ragt unten aus der Druckfläche"},
      {"past the side", options(300, true, 0, 20), "offsetCenterMm: Motiv ragt seitlich aus der Druckfläche"},
      {"wider than the area", options(340, true),
       "plannedWidthMm: Motiv (340 x 187 mm) ist größer als die Druckfläche (330 x 450 mm)"},
      {"a negative top offset", options(100, false, -1), "offsetTopMm: darf nicht negativ sein"},
  };
  for (const Case& c : cases) {
    const ExportPlan plan = agreed(source, c.o, c.name);
    // Rows with a refusal leave their sizes at 0, so they stop here before the sizes are compared.
    if (!c.refusal.empty()) {
      ASSERT_FALSE(plan) << c.name;
      EXPECT_EQ(refusal_text(plan.error()), c.refusal) << c.name;
      continue;
    }
    ASSERT_TRUE(plan) << c.name << ": " << refusal_text(plan.error());
    EXPECT_NEAR(plan->width_mm, c.width_mm, 1e-9) << c.name;
    EXPECT_NEAR(plan->height_mm, c.height_mm, 1e-9) << c.name;
    EXPECT_EQ(plan->target_width, c.motif_w) << c.name;
    EXPECT_EQ(plan->target_height, c.motif_h) << c.name;
    EXPECT_EQ(plan->canvas_width, c.file_w) << c.name;
    EXPECT_EQ(plan->canvas_height, c.file_h) << c.name;
  }
}

TEST_F(ExportPlanTest, SourcesAndFixesTheExportRefuses) {
  const auto source = write_source();
  // An alpha of 4 over the whole image is too faint to count, so no box is found although no pixel
  // is fully transparent.
  const auto empty = write(filled(50, 40, {0, 0, 0, 4}), "leer.png");
  test::JpegSpec cmyk;
  // Four components make it a CMYK JPEG. It is read but not decoded to pixels, and its refusal
  // names no field.
  cmyk.components = 4;
  const auto cmyk_path = dir_.path() / "cmyk.jpg";
  test::write_jpeg(cmyk_path, cmyk);
  PrintExportOptions blend = options(20);
  blend.fixes.semi_transparency = SemiTransparencyFix::BlendWithGarment;
  GarmentColor unreadable = test::black_garment();
  unreadable.textile_hex = "schwarz";

  EXPECT_EQ(refusal_text(agreed(empty, options(20), "no visible motif").error()),
            "handleId: Das Bild enthält kein sichtbares Motiv");
  EXPECT_EQ(refusal_text(agreed(cmyk_path, options(20), "not decoded").error()),
            "-: Dieses Bild kann nicht exportiert werden");
  EXPECT_EQ(refusal_text(agreed(source, blend, "blend without a garment").error()),
            "garmentColorId: Für „mit Textilfarbe verrechnen“ wird eine Textilfarbe benötigt");
  EXPECT_EQ(refusal_text(agreed(source, blend, "blend with an unreadable colour", unreadable).error()),
            "garmentColorId: Textilfarbe ist kein gültiger Hex-Wert");
  // The same options pass once a readable garment colour is given, so the two refusals before it
  // come from the garment alone.
  EXPECT_TRUE(agreed(source, blend, "blend with a garment", test::black_garment()));
}

TEST(ExportPlanJson, PrintedSizeOrRefusal) {
  ExportGeometry g;
  // Width and height in pixels come from the target size, the file's from the canvas. The four
  // numbers differ, so a mix-up would show.
  g.width_mm = 100.5;
  g.height_mm = 50.25;
  g.target_width = 1187;
  g.target_height = 594;
  g.canvas_width = 3898;
  g.canvas_height = 5315;
  EXPECT_EQ(export_plan_json(g),
            R"({"widthMm":100.5,"heightMm":50.25,"widthPx":1187,"heightPx":594,"fileWidthPx":3898,)"
            R"("fileHeightPx":5315,"refusal":null})");
  // A refusal sets all six sizes to null, and a plan sets the refusal to null, so a reader finds
  // the same keys in both cases.
  EXPECT_EQ(export_plan_json(tl::unexpected(ExportRefusal{"offsetTopMm", "Motiv ragt unten aus der Druckfläche"})),
            R"({"widthMm":null,"heightMm":null,"widthPx":null,"heightPx":null,"fileWidthPx":null,)"
            R"("fileHeightPx":null,"refusal":{"field":"offsetTopMm","reason":"Motiv ragt unten aus der Druckfläche"}})");
  // A refusal without a field gives a JSON null, not an empty string or a missing key.
  EXPECT_EQ(export_plan_json(tl::unexpected(ExportRefusal{std::nullopt, "Leinwand zu groß"})),
            R"({"widthMm":null,"heightMm":null,"widthPx":null,"heightPx":null,"fileWidthPx":null,)"
            R"("fileHeightPx":null,"refusal":{"field":null,"reason":"Leinwand zu groß"}})");
  // Errors the plan never gives are no refusal of it.
  EXPECT_FALSE(export_refusal(PrintError{Cancelled{}}));
  // The conversion returns an empty optional for these errors, so a caller has to test it before
  // reading a field or reason.
  EXPECT_FALSE(export_refusal(PrintError{PrintError::TooLarge{1, 2, 3}}));
}

}  // namespace
}  // namespace veltro
