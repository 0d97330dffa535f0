/*
 * Checks which findings the print analysis raises, in what order, with what severity and with what
 * parameters. Each test builds an image and a header, or a header alone, runs the analysis with
 * the tee-front profile and reads the report through the small helpers at the top. Most cases sit
 * right on a limit and one step beside it, so they fix whether the limit itself still passes.
 * Tests about one group of rules filter the ids, because the same input may raise findings of
 * other groups.
 */
#include "printcheck/rules.hpp"

#include <gtest/gtest.h>

#include "core/printcheck/image_writers.hpp"
#include "core/printcheck/print_fixtures.hpp"
#include "printcheck/icc.hpp"

namespace veltro {
namespace {

using test::filled;
using test::paint;
using test::png_header_for;
using test::tee_front_profile;

// Keeps the order of the report, so comparing the list checks the sequence of the findings as well
// as their presence.
std::vector<std::string> ids(const PrintReport& r) {
  std::vector<std::string> out;
  for (const Finding& f : r.findings) out.emplace_back(print_rule_id_name(f.rule_id));
  return out;
}

// A copy, so that reports made in place may go away.
std::optional<Finding> find(const PrintReport& r, PrintRuleId id) {
  // Returns the first finding with the id; a second one with the same id would go unnoticed here.
  for (const Finding& f : r.findings) {
    if (f.rule_id == id) return f;
  }
  return std::nullopt;
}

// Throws when the key is missing or the value is not a double, so a parameter of the wrong type
// fails the test instead of reading as 0.
double num(const Finding& f, const std::string& key) { return std::get<double>(f.params.at(key)); }

// Without a width the analysis falls back to the default of the profile, 280 mm.
AnalyzeOptions options(std::optional<double> width = std::nullopt) {
  AnalyzeOptions o;
  o.profile = tee_front_profile();
  o.planned_width_mm = width;
  return o;
}

// The header is passed apart from the image, so a test can claim things the pixels do not show,
// such as 16 bits or no alpha channel.
PrintReport analyze(const RgbaImage& image, const ImageHeader& header, const AnalyzeOptions& o) {
  return analyze_print_image("motiv.png", &image, header, o).report;
}

TEST(PrintRulesTest, MotifOnTheTeeFront) {
  // 3000 × 3500 motif with 50 px margins, sRGB PNG with alpha at 300 dpi.
  RgbaImage image = filled(3100, 3600, {0, 0, 0, 0});
  paint(image, 50, 50, 3050, 3550, {200, 30, 30, 255});
  ImageHeader header = png_header_for(image);
  // One pixel per metre less on the vertical axis is enough for the metadata mismatch expected
  // below.
  header.png_pixels_per_metre = std::pair{11811u, 11810u};

  const PrintReport r = analyze(image, header, options(280));
  EXPECT_EQ(ids(r), (std::vector<std::string>{"resolution.belowTarget", "resolution.metadataMismatch",
                                              "resolution.upscaleNeeded", "color.profileDiffers"}));
  // 3000 px over 280 mm is 3000 ÷ (280 ÷ 25.4) = 272.14 dpi. The finding gives it as 272 and the
  // placement as 272.1.
  const Finding& below = r.findings[0];
  EXPECT_EQ(below.severity, RuleSeverity::Warning);
  EXPECT_EQ(num(below, "effectiveDpi"), 272);
  EXPECT_EQ(num(below, "targetDpi"), 300);
  // 3000 px at 300 dpi are 10 inches, thus 254 mm.
  EXPECT_EQ(num(below, "maxWidthMm"), 254);
  // 300 ÷ 272.14 = 1.102, given with one decimal.
  EXPECT_EQ(num(r.findings[2], "scale"), 1.1);
  EXPECT_EQ(std::get<std::string>(r.findings[3].params.at("from")), "srgb");
  EXPECT_EQ(std::get<std::string>(r.findings[3].params.at("to")), "adobeRgb");
  EXPECT_EQ(r.findings[3].fix, FixKind::ColorProfile);
  // The height follows the proportions of the visible motif and not of the file: 280 × 3500 ÷ 3000
  // = 326.67. The file, at 3100 × 3600, would give another value.
  EXPECT_EQ(r.placement.planned_height_mm, 326.67);
  EXPECT_EQ(r.placement.effective_dpi, 272.1);
  EXPECT_EQ(r.placement.max_width_mm_at_target_dpi, 254.0);
  EXPECT_EQ(r.placement.target_px, (Size{3307, 3858}));
  EXPECT_TRUE(r.placement.fits_print_area);
  // The width equals the safe width of 280 mm, so the limit itself still fits.
  EXPECT_EQ(r.placement.fits_safe_area, true);
  EXPECT_EQ(r.bounds, (Rect{50, 50, 3000, 3500}));
  EXPECT_EQ(r.margins_px, (MarginsPx{50, 50, 50, 50}));
  EXPECT_EQ(r.trimmed_px, (Size{3000, 3500}));
  EXPECT_EQ(r.verdict, Verdict::Warning);
  EXPECT_EQ(r.engine_version, "1.0.0");

  // One millimetre more breaks the safe width alone; the height of 281 × 3500 ÷ 3000 = 327.8 stays
  // below 360.
  const PrintReport safe = analyze(image, header, options(281));
  const std::optional<Finding> exceeds = find(safe, PrintRuleId::LayoutExceedsSafeArea);
  ASSERT_TRUE(exceeds);
  EXPECT_EQ(num(*exceeds, "widthMm"), 281);
  EXPECT_EQ(num(*exceeds, "heightMm"), 327.8);
  EXPECT_EQ(num(*exceeds, "safeWidthMm"), 280);

  const PrintReport area = analyze(image, header, options(331));
  const std::optional<Finding> print = find(area, PrintRuleId::LayoutExceedsPrintArea);
  ASSERT_TRUE(print);
  EXPECT_EQ(print->severity, RuleSeverity::Error);
  EXPECT_EQ(num(*print, "areaWidthMm"), 330);
  EXPECT_EQ(num(*print, "areaHeightMm"), 450);
  // Beyond the print area the stronger finding stands alone; the safe-area one is not raised
  // beside it.
  EXPECT_FALSE(find(area, PrintRuleId::LayoutExceedsSafeArea));
  EXPECT_EQ(area.verdict, Verdict::Error);

  // Zero, negative, NaN and unset widths are all treated as no width given and yield the profile
  // default.
  for (const std::optional<double> w : {std::optional<double>(0.0), std::optional<double>(-5.0),
                                        std::optional<double>(std::nan("")), std::optional<double>()}) {
    EXPECT_EQ(analyze(image, header, options(w)).placement.planned_width_mm, 280);
  }
}

TEST(PrintRulesTest, MotifSizeAgainstTheMinimum) {
  struct Case {
    std::uint32_t w, h;
    std::optional<RuleSeverity> severity;
  };
  // One side under 1000 px is a warning, both sides under it an error, and exactly 1000 passes.
  for (const Case& c : {Case{999, 1200, RuleSeverity::Warning}, Case{999, 999, RuleSeverity::Error},
                        Case{1000, 999, RuleSeverity::Warning}, Case{1000, 1000, std::nullopt}}) {
    const RgbaImage image = filled(c.w, c.h, {9, 9, 9, 255});
    const std::optional<Finding> f = find(analyze(image, png_header_for(image), options()), PrintRuleId::SizeBelowMinPixels);
    ASSERT_EQ(f.has_value(), c.severity.has_value()) << c.w << "x" << c.h;
    if (f) {
      EXPECT_EQ(f->severity, *c.severity);
      EXPECT_EQ(num(*f, "widthPx"), c.w);
      EXPECT_EQ(num(*f, "minPx"), 1000);
    }
  }
}

TEST(PrintRulesTest, HeaderOnlyRulesForSizeAndFileBytes) {
  struct Case {
    std::uint32_t width;
    std::uint64_t bytes;
    std::vector<std::string> expected;
  };
  // Both limits are inclusive: 10500 px and 50331648 bytes raise nothing, one more does. The last
  // row goes past the second byte limit as well, which shows up in the severity and not in the id.
  const std::vector<Case> cases = {
      {10500, 50331648, {}},
      {10501, 50331648, {"size.aboveMaxPixels"}},
      {4000, 50331649, {"file.tooLarge"}},
      {4000, 67108865, {"file.tooLarge"}},
  };
  for (const Case& c : cases) {
    ImageHeader h;
    h.format = ImageFormat::Jpeg;
    h.width = c.width;
    h.height = 4000;
    h.file_bytes = c.bytes;
    h.color_mode = ColorMode::Cmyk;
    h.dpi = HeaderDpi{300, 300, DpiSource::Jfif};
    std::vector<std::string> got;
    const PrintReport r = analyze_print_image("x.jpg", nullptr, h, options()).report;
    for (const std::string& id : ids(r)) {
      // The CMYK JPEG raises findings of its own, so just the two ids under test are kept.
      if (id == "size.aboveMaxPixels" || id == "file.tooLarge") got.push_back(id);
    }
    EXPECT_EQ(got, c.expected) << c.width << " " << c.bytes;
    if (const std::optional<Finding> f = find(r, PrintRuleId::FileTooLarge); f) {
      // The finding names the limit that was crossed: the upper one for an error, the lower one
      // for a warning.
      const bool error = c.bytes > 67108864;
      EXPECT_EQ(f->severity, error ? RuleSeverity::Error : RuleSeverity::Warning);
      EXPECT_EQ(num(*f, "limitBytes"), error ? 67108864.0 : 50331648.0);
    }
  }
}

TEST(PrintRulesTest, ResolutionEdges) {
  // E = motif width ÷ (W ÷ 25.4); W = 2 × 25.4 mm halves the width exactly.
  struct Case {
    std::uint32_t motif_px;
    double width_mm;
    std::vector<std::string> expected;
  };
  // The first row gives 149.99 dpi and is too low although it would round to 150, while the second
  // gives exactly 150 and is merely below target. At the upper limit half a dpi is forgiven:
  // 299.49 is below target, but 599 ÷ 2 = 299.5 passes. The last row, 600 dpi, shows that more
  // than the target raises nothing.
  const std::vector<Case> cases = {
      {1000, 25400.0 / 149.99, {"resolution.tooLow", "resolution.upscaleNeeded"}},
      {300, 2 * 25.4, {"resolution.belowTarget", "resolution.upscaleNeeded"}},
      {1000, 25400.0 / 299.49, {"resolution.belowTarget", "resolution.upscaleNeeded"}},
      {599, 2 * 25.4, {}},
      {1200, 2 * 25.4, {}},
  };
  for (const Case& c : cases) {
    // The height of 10 px plays no part in the resolution, which comes from the width; it keeps
    // the images small. The size findings it causes are filtered out below.
    const RgbaImage image = filled(c.motif_px, 10, {9, 9, 9, 255});
    const PrintReport r = analyze(image, png_header_for(image), options(c.width_mm));
    std::vector<std::string> got;
    for (const std::string& id : ids(r)) {
      if (id.rfind("resolution.", 0) == 0) got.push_back(id);
    }
    EXPECT_EQ(got, c.expected) << c.motif_px << " px over " << c.width_mm << " mm";
  }
}

TEST(PrintRulesTest, StoredResolutionMatchesTheTarget) {
  struct Case {
    ImageFormat format;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ppm;
    std::optional<HeaderDpi> dpi;
    std::optional<double> raised;  // the dpi parameter
  };
  // A PNG is judged by its whole pixels per metre, so 11811 matches although it is 299.9994 dpi,
  // and 11812 on one axis does not. Other formats must lie less than half a dpi from the target on
  // both axes: 299.6 and 300.4 pass, 299.5 is exactly half a dpi off and is raised. No stored
  // value at all is reported as 0.
  const std::vector<Case> cases = {
      {ImageFormat::Png, std::pair{11811u, 11811u}, HeaderDpi{299.9994, 299.9994, DpiSource::PHYs}, std::nullopt},
      {ImageFormat::Png, std::pair{11812u, 11811u}, HeaderDpi{300.0248, 299.9994, DpiSource::PHYs}, 300.02},
      {ImageFormat::Jpeg, std::nullopt, HeaderDpi{299.6, 300.4, DpiSource::Jfif}, std::nullopt},
      {ImageFormat::Jpeg, std::nullopt, HeaderDpi{299.5, 300, DpiSource::Exif}, 299.5},
      {ImageFormat::Tiff, std::nullopt, std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    ImageHeader h;
    h.format = c.format;
    h.width = h.height = 2000;
    h.png_pixels_per_metre = c.ppm;
    h.dpi = c.dpi;
    const std::optional<Finding> f = find(analyze_print_image("x", nullptr, h, options()).report,
                            PrintRuleId::ResolutionMetadataMismatch);
    ASSERT_EQ(f.has_value(), c.raised.has_value());
    if (f) {
      EXPECT_EQ(num(*f, "dpi"), *c.raised);
    }
  }
}

TEST(PrintRulesTest, ColourKinds) {
  struct Case {
    std::string name;
    std::optional<std::string> icc;
    bool srgb_chunk;
    ColorMode mode;
    std::vector<std::string> expected;  // the colour findings
    std::optional<std::string> param;   // profile parameter of color.unsupportedProfile
  };
  // The export profile is Adobe RGB, so sRGB is accepted but reported as different, whether it
  // comes from a profile or from the chunk. Bytes that do not parse count as an unsupported
  // profile named other, not as a missing one. Grey and CMYK raise their own finding and no
  // profile finding beside it.
  const std::vector<Case> cases = {
      {"srgb icc", test::make_icc("srgb"), false, ColorMode::Rgba, {"color.profileDiffers"}, std::nullopt},
      {"adobe icc", test::make_icc("adobe"), false, ColorMode::Rgba, {}, std::nullopt},
      {"p3 icc", test::make_icc("p3", std::string("Display P3")), false, ColorMode::Rgba,
       {"color.unsupportedProfile"}, "Display P3"},
      {"generic", test::make_icc("other", std::string("Generic RGB"), true), false, ColorMode::Rgba,
       {"color.unsupportedProfile"}, "Generic RGB"},
      {"broken", std::string("not a profile"), false, ColorMode::Rgba, {"color.unsupportedProfile"}, "other"},
      {"chunk", std::nullopt, true, ColorMode::Rgba, {"color.profileDiffers"}, std::nullopt},
      {"nothing", std::nullopt, false, ColorMode::Rgba, {"color.noProfile"}, std::nullopt},
      {"gray", test::make_icc("gray"), false, ColorMode::GrayAlpha, {"color.grayscale"}, std::nullopt},
      {"cmyk", test::make_icc("cmyk"), false, ColorMode::Cmyk, {"color.cmyk"}, std::nullopt},
  };
  for (const Case& c : cases) {
    ImageHeader h;
    h.format = ImageFormat::Png;
    h.width = h.height = 2000;
    h.png_pixels_per_metre = std::pair{11811u, 11811u};
    h.icc_profile = c.icc;
    h.srgb_chunk = c.srgb_chunk;
    h.color_mode = c.mode;
    const PrintReport r = analyze_print_image("x", nullptr, h, options()).report;
    std::vector<std::string> got;
    for (const std::string& id : ids(r)) {
      if (id.rfind("color.", 0) == 0) got.push_back(id);
    }
    EXPECT_EQ(got, c.expected) << c.name;
    // A row that sets the parameter must also expect the unsupported profile, since the finding is
    // read here without a check.
    if (c.param) {
      EXPECT_EQ(std::get<std::string>(find(r, PrintRuleId::ColorUnsupportedProfile)->params.at("profile")), *c.param)
          << c.name;
    }
  }
}

TEST(IccClassificationTest, ByColourantsThenByDescription) {
  struct Case {
    std::string icc;
    ImageColorProfile kind;
    std::optional<std::string> description;
  };
  // Colourants win over the text: the Adobe row is recognised although its description says
  // something else, and that description is returned without the surrounding white space. When the
  // colourants match nothing known, the description decides, and if it is absent too the result is
  // Other. Empty input also ends as Other rather than as an error.
  const std::vector<Case> cases = {
      {test::make_icc("srgb"), ImageColorProfile::Srgb, "sRGB built-in"},
      {test::make_icc("adobe", std::string("  Mein Profil \n")), ImageColorProfile::AdobeRgb, "Mein Profil"},
      {test::make_icc("p3"), ImageColorProfile::DisplayP3, std::nullopt},
      {test::make_icc("other", std::string("Adobe RGB (1998)"), true), ImageColorProfile::AdobeRgb,
       "Adobe RGB (1998)"},
      {test::make_icc("other", std::string("Display P3"), true), ImageColorProfile::DisplayP3, "Display P3"},
      {test::make_icc("other", std::string("sRGB IEC61966-2.1"), true), ImageColorProfile::Srgb,
       "sRGB IEC61966-2.1"},
      {test::make_icc("other", std::nullopt, true), ImageColorProfile::Other, std::nullopt},
      {test::make_icc("other"), ImageColorProfile::Other, std::nullopt},
      {test::make_icc("gray"), ImageColorProfile::Gray, std::nullopt},
      {test::make_icc("cmyk"), ImageColorProfile::Cmyk, std::nullopt},
      {"", ImageColorProfile::Other, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const IccClass got = classify_icc_profile(cases[i].icc);
    EXPECT_EQ(got.kind, cases[i].kind) << i;
    // An empty description in the table means that it is not compared, not that none is expected.
    if (cases[i].description) {
      EXPECT_EQ(got.description, cases[i].description) << i;
    }
  }
}

TEST(PrintRulesTest, SemiTransparencySeverity) {
  // 10000 opaque pixels of which k are a soft area of alpha 128.
  auto image_with = [](std::uint32_t k) {
    RgbaImage image = filled(100, 100, {50, 60, 70, 255});
    // Pixel i sits at column i % 100 and row i / 100, so the soft pixels fill the rows from the
    // top: 200 of them take the first two rows, 50 half of the first. They touch each other and
    // form an area, not scattered points.
    for (std::uint32_t i = 0; i < k; ++i) paint(image, i % 100, i / 100, i % 100 + 1, i / 100 + 1, {50, 60, 70, 128});
    return image;
  };
  struct Case {
    std::uint32_t k;
    std::optional<GarmentColor> garment;
    PrintTechnique technique;
    std::optional<RuleSeverity> severity;
  };
  // The shares are 0.02, 0.005, 0.001 and 0.0009. With DTG and no garment that gives an error, a
  // warning, a warning right on the limit and silence. The white garment lowers 0.02 to an info,
  // but with DTG alone; the black one does not lower it, and DTF makes even 0.005 an error.
  const std::vector<Case> cases = {
      {200, std::nullopt, PrintTechnique::Dtg, RuleSeverity::Error},
      {200, test::white_garment(), PrintTechnique::Dtg, RuleSeverity::Info},
      {200, test::white_garment(), PrintTechnique::Dtf, RuleSeverity::Error},
      {200, test::black_garment(), PrintTechnique::Dtg, RuleSeverity::Error},
      {50, std::nullopt, PrintTechnique::Dtg, RuleSeverity::Warning},
      {50, std::nullopt, PrintTechnique::Dtf, RuleSeverity::Error},
      {10, std::nullopt, PrintTechnique::Dtg, RuleSeverity::Warning},  // exactly warnShare
      {9, std::nullopt, PrintTechnique::Dtg, std::nullopt},
  };
  for (const Case& c : cases) {
    const RgbaImage image = image_with(c.k);
    AnalyzeOptions o = options();
    o.garment = c.garment;
    o.technique = c.technique;
    const PrintReport r = analyze(image, png_header_for(image), o);
    const std::optional<Finding> f = find(r, PrintRuleId::AlphaSemiTransparent);
    ASSERT_EQ(f.has_value(), c.severity.has_value()) << c.k;
    // The silent case has no finding to look into.
    if (!f) continue;
    EXPECT_EQ(f->severity, *c.severity) << c.k;
    // The report rounds the share to four decimals, so the expected value is rounded the same way.
    EXPECT_EQ(num(*f, "share"), round_to(c.k / 10000.0, 4));
    EXPECT_EQ(num(*f, "warnShare"), 0.001);
    EXPECT_EQ(f->fix, FixKind::SemiTransparency);
    ASSERT_TRUE(f->region);
    // The soft pixels begin in the first row, so the box must start there.
    EXPECT_EQ(f->region->y, 0);
  }
  // No soft area at all stays silent even with a warning share of 0.
  AnalyzeOptions zero = options();
  // A share of 0 would reach a limit of 0, so the rule needs its own condition that some soft
  // pixel exists.
  zero.profile.alpha.warn_share = 0.0;
  const RgbaImage opaque = image_with(0);
  EXPECT_FALSE(find(analyze(opaque, png_header_for(opaque), zero), PrintRuleId::AlphaSemiTransparent));
}

TEST(PrintRulesTest, NearBlackBackgroundGhostsAndContrast) {
  auto with_dark = [](std::uint32_t k) {
    RgbaImage image = filled(100, 100, {255, 255, 255, 255});
    for (std::uint32_t i = 0; i < k; ++i) paint(image, i % 100, i / 100, i % 100 + 1, i / 100 + 1, {5, 5, 5, 255});
    return image;
  };
  // 500 of 10000 pixels is a share of exactly 0.05 and passes; the next pixel raises the finding.
  const RgbaImage at = with_dark(500);
  EXPECT_FALSE(find(analyze(at, png_header_for(at), options()), PrintRuleId::ColorNearBlack));
  const RgbaImage over = with_dark(501);
  const std::optional<Finding> nb = find(analyze(over, png_header_for(over), options()), PrintRuleId::ColorNearBlack);
  ASSERT_TRUE(nb);
  EXPECT_EQ(num(*nb, "share"), 0.0501);
  // 0.0501 is 5.01 percent, given with one decimal.
  EXPECT_EQ(num(*nb, "sharePercent"), 5.0);

  // Fully opaque with an alpha channel: an opaque background.
  const std::optional<Finding> bg = find(analyze(at, png_header_for(at), options()), PrintRuleId::AlphaOpaqueBackground);
  ASSERT_TRUE(bg);
  EXPECT_EQ(num(*bg, "borderOpaquePercent"), 100);
  // A one-column image: 49 of its 50 border pixels opaque is exactly 0.98.
  RgbaImage column = filled(1, 50, {0, 0, 0, 255});
  // In a single column each pixel belongs to the border, so one hole makes 49 ÷ 50. The finding
  // needs more than 0.98, so this one stays silent.
  paint(column, 0, 10, 1, 11, {0, 0, 0, 0});
  EXPECT_FALSE(find(analyze(column, png_header_for(column), options()), PrintRuleId::AlphaOpaqueBackground));

  // Without an alpha channel: alpha.missing, an error on an underbase garment.
  ImageHeader no_alpha = png_header_for(at);
  // The pixels stay the same; the header alone decides whether there is an alpha channel.
  no_alpha.has_alpha = false;
  EXPECT_EQ(find(analyze(at, no_alpha, options()), PrintRuleId::AlphaMissing)->severity, RuleSeverity::Warning);
  AnalyzeOptions dark = options();
  dark.garment = test::black_garment();
  EXPECT_EQ(find(analyze(at, no_alpha, dark), PrintRuleId::AlphaMissing)->severity, RuleSeverity::Error);

  // Ghost pixels outside the motif, with their box.
  RgbaImage ghosts = filled(50, 50, {0, 0, 0, 0});
  paint(ghosts, 10, 10, 40, 40, {100, 100, 100, 255});
  // Two pixels of alpha 5 in row 2, clear of the motif that ends at column 39; the region must
  // enclose them and not the motif.
  paint(ghosts, 45, 2, 47, 3, {100, 100, 100, 5});
  const std::optional<Finding> g = find(analyze(ghosts, png_header_for(ghosts), options()), PrintRuleId::AlphaGhostPixels);
  ASSERT_TRUE(g);
  EXPECT_EQ(num(*g, "count"), 2);
  EXPECT_EQ(g->region, (Rect{45, 2, 2, 1}));
  EXPECT_EQ(g->fix, FixKind::CleanGhostPixels);

  // White on white: low contrast, named by the garment.
  AnalyzeOptions white = options();
  white.garment = test::white_garment();
  const std::optional<Finding> lc = find(analyze(at, png_header_for(at), white), PrintRuleId::ContrastLowOnGarment);
  ASSERT_TRUE(lc);
  EXPECT_EQ(std::get<std::string>(lc->params.at("garment")), "Weiß");
  // The 500 dark pixels stand out from white, the other 9500 do not: 95 percent.
  EXPECT_EQ(num(*lc, "sharePercent"), 95.0);
}

TEST(PrintRulesTest, FormatsLayoutAndImagesWithoutPixels) {
  RgbaImage edge = filled(1200, 1200, {0, 0, 0, 0});
  // The motif begins at column 0 and keeps 100 px free on the other three sides, so a single
  // touching side is enough.
  paint(edge, 0, 100, 1100, 1100, {100, 100, 100, 255});
  ImageHeader header = png_header_for(edge);
  header.interlaced = true;
  header.bit_depth = 16;
  const PrintReport checked = analyze(edge, header, options());
  EXPECT_TRUE(find(checked, PrintRuleId::LayoutTouchesEdge));
  EXPECT_TRUE(find(checked, PrintRuleId::FormatInterlaced));
  EXPECT_EQ(num(*find(checked, PrintRuleId::FormatBitDepth16), "bitDepth"), 16);
  EXPECT_EQ(checked.file.bit_depth, 16);
  AnalyzeOptions no_edges = options();
  // The same picture and header, so the switch alone makes the finding disappear.
  no_edges.check_edges = false;
  EXPECT_FALSE(find(analyze(edge, header, no_edges), PrintRuleId::LayoutTouchesEdge));

  // Nothing visible: layout.empty, no resolution rule beside the stored one,
  // and every faint pixel a ghost.
  const RgbaImage faint = filled(1200, 1000, {0, 0, 0, 12});
  const PrintReport empty = analyze(faint, png_header_for(faint), options());
  EXPECT_EQ(ids(empty), (std::vector<std::string>{"layout.empty", "color.profileDiffers", "alpha.ghostPixels"}));
  EXPECT_FALSE(empty.bounds);
  EXPECT_EQ(empty.verdict, Verdict::Error);

  struct Case {
    ImageFormat format;
    ColorMode mode;
    bool animated;
    std::vector<std::string> expected;
  };
  // Ids are expected in report order: format, then colour. At 2000 px over 280 mm the picture
  // would reach about 181 dpi, yet no resolution finding is listed, because without pixels there
  // is no motif to measure.
  const std::vector<Case> cases = {
      {ImageFormat::Jpeg, ColorMode::Rgb, false, {"format.jpegNoAlpha", "color.noProfile"}},
      {ImageFormat::Tiff, ColorMode::Indexed, false, {"format.notUploadable", "format.indexed", "color.noProfile"}},
      {ImageFormat::Webp, ColorMode::Rgb, true, {"format.notUploadable", "format.animated", "color.noProfile"}},
      {ImageFormat::Jpeg, ColorMode::Cmyk, false, {"format.jpegNoAlpha", "color.cmyk"}},
  };
  for (const Case& c : cases) {
    ImageHeader h;
    h.format = c.format;
    h.color_mode = c.mode;
    h.animated = c.animated;
    h.width = h.height = 2000;
    // Matches the target, so the stored resolution adds no finding to the lists.
    h.dpi = HeaderDpi{300, 300, DpiSource::Jfif};
    const PrintReport r = analyze_print_image("x", nullptr, h, options()).report;
    EXPECT_EQ(ids(r), c.expected) << image_format_name(c.format);
    EXPECT_FALSE(r.bounds);
    EXPECT_FALSE(r.margins_px);
    // Without pixels the shares stay at 0, which here means not measured.
    EXPECT_EQ(r.alpha.transparent_share, 0);
  }
  ImageHeader tiff;
  tiff.format = ImageFormat::Tiff;
  tiff.width = tiff.height = 2000;
  EXPECT_EQ(std::get<std::string>(
                find(analyze_print_image("x", nullptr, tiff, options()).report, PrintRuleId::FormatNotUploadable)
                    ->params.at("format")),
            "tiff");
}

}  // namespace
}  // namespace veltro
