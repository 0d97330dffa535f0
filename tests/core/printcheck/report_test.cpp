/*
 * Pins the JSON text of a print report. One test fills a report by hand and compares the complete
 * string, so member order, number forms and nulls are all fixed by it. The other takes a report
 * from the analysis of a header without pixels and looks for the parts that then have to be null
 * or default.
 */
#include "printcheck/report.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/printcheck/print_fixtures.hpp"
#include "printcheck/rules.hpp"

namespace veltro {
namespace {

// The values are picked for their written form and need not agree with each other as a real
// analysis would make them.
TEST(PrintReportJsonTest, EveryMemberInOrderWithNullsAndNumberForms) {
  PrintReport r;
  r.engine_version = "1.0.0";
  r.analyzed_at = "2026-12-17T19:50:16Z";
  // The quote in the name has to come out escaped.
  r.file = ImageFileFacts{"a\"b.png", "png", 3100, 3600, 8, "rgba", false, false, 1234};
  // A whole number in a floating-point member keeps its decimal, so 300 is written as 300.0, while
  // integer members such as the margins stay without one.
  r.dpi = DpiInfo{300, 299.99, "pHYs"};
  r.color = ImageColorFacts{ImageColorProfile::Srgb, std::nullopt, true};
  // The small share must appear as 0.000123 and not in exponent form.
  r.alpha = AlphaStats{true, 0.1234, 0.5, 0, 0.000123, 7};
  r.bounds = Rect{50, 50, 3000, 3500};
  r.margins_px = MarginsPx{50, 51, 52, 53};
  r.trimmed_px = Size{3000, 3500};
  r.profile_id = "shirtigo-tee-front";
  r.technique = PrintTechnique::Dtf;
  r.garment = GarmentFacts{"black", true};
  // The empty last member is the safe-area answer: null means there was nothing to compare with,
  // which differs from false.
  r.placement = PlacementFacts{280, 326.67, 272.1, 254, Size{3307, 3858}, true, std::nullopt};
  Finding f{PrintRuleId::ResolutionBelowTarget, RuleSeverity::Warning, {}, std::nullopt, std::nullopt};
  // Inserted out of order; written in byte order.
  f.params["targetDpi"] = 300.0;
  f.params["effectiveDpi"] = 272.0;
  // JSON has no NaN, so the writer has to put null in its place.
  f.params["maxWidthMm"] = std::nan("");
  // Byte order puts the capital Z before the lower-case keys, which an order that ignores case
  // would not do.
  f.params["Zeta"] = std::string("x");
  r.findings.push_back(f);
  // This finding has an empty parameter map, written as {}, and carries the region and fix that
  // the first one leaves null.
  r.findings.push_back(Finding{PrintRuleId::AlphaGhostPixels, RuleSeverity::Warning, {}, Rect{1, 2, 3, 4},
                               FixKind::CleanGhostPixels});
  r.verdict = Verdict::Warning;
  // A new, renamed or moved member breaks this comparison, so the expected text must change along
  // with the writer.
  EXPECT_EQ(print_report_json(r),
            R"({"engineVersion":"1.0.0","analyzedAt":"2026-12-17T19:50:16Z",)"
            R"("file":{"name":"a\"b.png","format":"png","widthPx":3100,"heightPx":3600,"bitDepth":8,)"
            R"("channels":"rgba","interlaced":false,"animated":false,"fileBytes":1234},)"
            R"("dpi":{"x":300.0,"y":299.99,"source":"pHYs"},)"
            R"("color":{"profile":"srgb","iccDescription":null,"srgbChunk":true},)"
            R"("alpha":{"present":true,"transparentShare":0.1234,"opaqueShare":0.5,"semiShareOfVisible":0.0,)"
            R"("semiAreaShareOfVisible":0.000123,"ghostPixelCount":7},)"
            R"("bounds":{"x":50.0,"y":50.0,"width":3000.0,"height":3500.0},)"
            R"("marginsPx":{"top":50,"right":51,"bottom":52,"left":53},)"
            R"("trimmedPx":{"width":3000.0,"height":3500.0},"profileId":"shirtigo-tee-front","technique":"dtf",)"
            R"("garment":{"colorId":"black","underbase":true},)"
            R"("placement":{"plannedWidthMm":280.0,"plannedHeightMm":326.67,"effectiveDpi":272.1,)"
            R"("maxWidthMmAtTargetDpi":254.0,"targetPx":{"width":3307.0,"height":3858.0},)"
            R"("fitsPrintArea":true,"fitsSafeArea":null},"minStrokePx":null,)"
            R"("findings":[{"ruleId":"resolution.belowTarget","severity":"warning",)"
            R"("params":{"Zeta":"x","effectiveDpi":272.0,"maxWidthMm":null,"targetDpi":300.0},"region":null,"fix":null},)"
            R"({"ruleId":"alpha.ghostPixels","severity":"warning","params":{},)"
            R"("region":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},"fix":"cleanGhostPixels"}],"verdict":"warning"})");
}

// No dpi is set in the header, which must come out as 0.0 with source none rather than as null.
TEST(PrintReportJsonTest, ImageWithoutPixelsWritesNullBoxes) {
  ImageHeader h;
  h.format = ImageFormat::Jpeg;
  h.width = 2000;
  h.height = 2000;
  h.color_mode = ColorMode::Cmyk;
  AnalyzeOptions o;
  o.profile = test::tee_front_profile();
  // Without a safe area in the profile the placement has no answer for it.
  o.profile.safe_area_mm.reset();
  const PrintReport r = analyze_print_image("druck.jpg", nullptr, h, o).report;
  const std::string json = print_report_json(r);
  // The target size does not need the pixels: 280 mm ÷ 25.4 × 300 dpi = 3307 after rounding, and
  // the square picture gives the same height. Searching for parts keeps the test independent of
  // the other members.
  for (const char* part : {R"("bounds":null,"marginsPx":null,"trimmedPx":null)", R"("profile":"cmyk")",
                           R"("dpi":{"x":0.0,"y":0.0,"source":"none"})", R"("garment":null)",
                           R"("fitsSafeArea":null},"minStrokePx":null)", R"("verdict":"error")",
                           R"("channels":"cmyk")", R"("targetPx":{"width":3307.0,"height":3307.0})"}) {
    // The whole JSON goes into the message, since a missing part alone would not show what was
    // written instead.
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
  // The rule names all 30 values of the enumeration.
  EXPECT_EQ(print_rule_id_name(PrintRuleId::FormatUnreadable), "format.unreadable");
  EXPECT_EQ(print_rule_id_name(PrintRuleId::DetailThinLines), "detail.thinLines");
  EXPECT_EQ(print_rule_id_name(PrintRuleId::ContrastLowOnGarment), "contrast.lowOnGarment");
}

}  // namespace
}  // namespace veltro
