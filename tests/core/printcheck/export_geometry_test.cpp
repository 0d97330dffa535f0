/*
 * Checks the planning step that turns a visible crop, a planned print width and a print area into
 * pixel sizes at 300 dpi, without any image being loaded. The helpers build a crop and an options
 * object, and each result is either compared field by field or flattened by failure_of into one
 * string. The first two tests walk tables of accepted sizes and of refusals with their exact
 * German messages. The last two push values past integer range and past the canvas limit, and show
 * that a motif that does not fit is reported ahead of an oversized canvas.
 */
#include "printcheck/export_geometry.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace veltro {
namespace {

PixelBox box(std::uint32_t w, std::uint32_t h) { return PixelBox{true, 0, 0, w, h}; }

// The defaults describe a trimmed, centred export at the top edge without upscaling, so a table
// row spells out just the arguments it departs from.
PrintExportOptions options(double width, ExportArea mode = ExportArea::Trimmed, bool upscale = false,
                           double top = 0.0, double centre = 0.0) {
  PrintExportOptions o;
  o.planned_width_mm = width;
  o.mode = mode;
  o.allow_upscale = upscale;
  o.offset_top_mm = top;
  o.offset_center_mm = centre;
  return o;
}

// At 300 dpi this area is 3543 x 4724 px (300 / 25.4 * 300 = 3543.3, 400 / 25.4 * 300 = 4724.4),
// the canvas size expected in the FullArea rows.
const SizeMm kArea{300, 400};

// Success yields an empty string, so comparing with "" asserts that planning worked. Errors other
// than InvalidInput and Encode collapse to "other", which matches no expected text here.
std::string failure_of(const tl::expected<ExportGeometry, PrintError>& g) {
  if (g) return "";
  if (const auto* i = std::get_if<InvalidInput>(&g.error().v)) return i->field + ": " + i->reason;
  if (const auto* e = std::get_if<PrintError::Encode>(&g.error().v)) return "encode: " + e->message;
  return "other";
}

// 254 mm is 10 inches, hence 3000 px. A 2000 px crop without upscaling stays at 2000 px and its
// reported width drops to 169.33 mm, while the one-pixel row keeps its planned 0.001 mm. In the
// FullArea rows half the free width is (3543 - 3000) / 2 = 271.5, giving 271; a 10 mm shift adds
// about 118 px, giving 389, and 50 mm from the top is 590.55, giving 591.
TEST(ExportGeometry, SizesAndPositions) {
  struct Case {
    std::string name;
    PixelBox crop;
    PrintExportOptions o;
    std::uint32_t tw, th, cw, ch, ox, oy;
    double width_mm;
  };
  const std::vector<Case> cases = {
      {"upscale limited", box(2000, 1000), options(254), 2000, 1000, 2000, 1000, 0, 0, 2000 / 300.0 * 25.4},
      {"upscale allowed", box(2000, 1000), options(254, ExportArea::Trimmed, true), 3000, 1500, 3000, 1500, 0, 0,
       254},
      {"shrinking", box(4000, 2000), options(254), 3000, 1500, 3000, 1500, 0, 0, 254},
      {"tiny width raised to one pixel", box(3000, 10), options(0.001), 1, 1, 1, 1, 0, 0, 0.001},
      {"full area centred", box(3000, 1000), options(254, ExportArea::FullArea), 3000, 1000, 3543, 4724, 271, 0, 254},
      {"full area with top offset", box(3000, 1000), options(254, ExportArea::FullArea, false, 50), 3000, 1000, 3543,
       4724, 271, 591, 254},
      {"full area shifted right", box(3000, 1000), options(254, ExportArea::FullArea, false, 0, 10), 3000, 1000, 3543,
       4724, 389, 0, 254},
      {"trimmed width within the tolerance", box(4000, 100), options(300.05), 3544, 89, 3544, 89, 0, 0, 300.05},
  };
  for (const Case& c : cases) {
    auto g = plan_export_geometry(c.crop, c.o, kArea);
    // ASSERT rather than EXPECT, because the lines below dereference g and must not run on an
    // error.
    ASSERT_TRUE(g) << c.name << ": " << failure_of(g);
    EXPECT_EQ(g->target_width, c.tw) << c.name;
    EXPECT_EQ(g->target_height, c.th) << c.name;
    EXPECT_EQ(g->canvas_width, c.cw) << c.name;
    EXPECT_EQ(g->canvas_height, c.ch) << c.name;
    EXPECT_EQ(g->offset_x, c.ox) << c.name;
    EXPECT_EQ(g->offset_y, c.oy) << c.name;
    EXPECT_NEAR(g->width_mm, c.width_mm, 1e-9) << c.name;
  }
}

// The fit is judged in millimetres with a small tolerance: 300.05 passes in the table above,
// 300.09 does not. With 281 mm shifted by 10, the right edge lies at 150 + 10 + 140.5 = 300.5 mm.
// A 254 mm square placed 150 mm down ends at 404 mm. FullArea is stricter, since 300.05 mm rounds
// to 3544 px and the canvas has 3543.
TEST(ExportGeometry, RefusalsInOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::tuple<std::string, PixelBox, PrintExportOptions, std::string>> cases = {
      {"zero width", box(100, 100), options(0), "plannedWidthMm: muss größer als 0 sein"},
      {"NaN width", box(100, 100), options(nan), "plannedWidthMm: muss größer als 0 sein"},
      {"negative top", box(100, 100), options(100, ExportArea::Trimmed, false, -0.1),
       "offsetTopMm: darf nicht negativ sein"},
      {"infinite top", box(100, 100), options(100, ExportArea::Trimmed, false, inf),
       "offsetTopMm: darf nicht negativ sein"},
      {"NaN centre", box(100, 100), options(100, ExportArea::Trimmed, false, 0, nan),
       "offsetCenterMm: ungültiger Wert"},
      {"wider than the area", box(4000, 100), options(300.09),
       "plannedWidthMm: Motiv (300 x 8 mm) ist größer als die Druckfläche (300 x 400 mm)"},
      {"sideways out", box(4000, 100), options(281, ExportArea::Trimmed, false, 0, 10),
       "offsetCenterMm: Motiv ragt seitlich aus der Druckfläche"},
      {"out at the bottom", box(3000, 3000), options(254, ExportArea::Trimmed, false, 150),
       "offsetTopMm: Motiv ragt unten aus der Druckfläche"},
      {"one pixel wider than the canvas", box(4000, 100), options(300.05, ExportArea::FullArea),
       "offsetCenterMm: Motiv ragt seitlich aus der Druckfläche"},
  };
  for (const auto& [name, crop, o, expected] : cases) {
    EXPECT_EQ(failure_of(plan_export_geometry(crop, o, kArea)), expected) << name;
  }
  // -0 passes as a top offset.
  EXPECT_TRUE(plan_export_geometry(box(100, 100), options(100, ExportArea::Trimmed, false, -0.0), kArea));
}

// Huge widths and offsets used to reach integer conversions that are
// undefined out of range; they saturate now and fail as ordinary misfits.
TEST(ExportGeometry, OutOfRangeValuesSaturate) {
  EXPECT_EQ(saturate_u32(-1.0), 0u);
  EXPECT_EQ(saturate_u32(std::numeric_limits<double>::quiet_NaN()), 0u);
  EXPECT_EQ(saturate_u32(1e300), 4294967295u);
  EXPECT_EQ(saturate_u32(4294967295.0), 4294967295u);
  EXPECT_EQ(saturate_u32(7.9), 7u);
  EXPECT_EQ(saturate_i64(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturate_i64(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturate_i64(std::numeric_limits<double>::quiet_NaN()), 0);

  // Upscaling is on because a 10 px crop would otherwise cap the resulting width. Just the start
  // of the message is compared, as the rest prints the huge size.
  const std::string too_wide = failure_of(plan_export_geometry(box(10, 10), options(1e300, ExportArea::Trimmed, true), kArea));
  EXPECT_TRUE(too_wide.starts_with("plannedWidthMm: Motiv (")) << too_wide;
  EXPECT_EQ(failure_of(plan_export_geometry(box(10, 10), options(1e-300), kArea)), "");
  // The area is as extreme as the offset, so the width fits and the sideways check is what fails.
  // Without the offset, the next case gets past the fit checks and stops at the canvas limit.
  EXPECT_EQ(failure_of(plan_export_geometry(box(10, 10), options(100, ExportArea::FullArea, false, 0, 1e300),
                                            SizeMm{1e300, 1e300})),
            "offsetCenterMm: Motiv ragt seitlich aus der Druckfläche");
  EXPECT_EQ(failure_of(plan_export_geometry(box(10, 10), options(100, ExportArea::FullArea), SizeMm{1e300, 1e300})),
            "encode: Leinwand zu groß");
}

// The canvas is bounded before any buffer exists: a print area of 2 × 2 m
// would need 558 million pixels.
TEST(ExportGeometry, CanvasIsBoundedBeforeAllocation) {
  EXPECT_EQ(failure_of(plan_export_geometry(box(1000, 1000), options(100, ExportArea::FullArea), SizeMm{2000, 2000})),
            "encode: Leinwand zu groß");
  // Trimmed mode is bounded too: 1900 mm is about 22441 px a side, or 504 million pixels. The 900
  // mm area below needs about 113 million and passes, so the limit lies between the two.
  EXPECT_EQ(failure_of(plan_export_geometry(box(1000, 1000), options(1900, ExportArea::Trimmed, true),
                                            SizeMm{2000, 2000})),
            "encode: Leinwand zu groß");
  EXPECT_TRUE(plan_export_geometry(box(1000, 1000), options(100, ExportArea::FullArea), SizeMm{900, 900}));
}

}  // namespace
}  // namespace veltro
