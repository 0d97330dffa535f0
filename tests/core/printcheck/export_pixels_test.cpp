/*
 * Checks the pixel work of the print export step by step: Lanczos resampling, cropping and
 * scaling, the alpha and near-black fixes, placing the motif on a canvas, colour conversion and
 * the ICC profiles built for the output. The inputs are small synthetic images of known colours,
 * so the expected bytes can be worked out by hand. The fixes and the colour conversion rewrite
 * their buffer in place, so a fresh image or copy is needed for each case. Resizing and placing
 * hand back a new image or an error instead.
 */
#include "printcheck/export.hpp"

#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "core/printcheck/image_writers.hpp"
#include "core/printcheck/print_fixtures.hpp"
#include "printcheck/colour.hpp"
#include "printcheck/icc.hpp"
#include "printcheck/resample.hpp"

namespace veltro {
namespace {

using test::filled;
using test::paint;

// Reads one RGBA pixel from rows stored without padding. The row offset is widened to size_t
// before the multiplication so that it cannot wrap at 32 bits. Nothing checks the bounds, so x and
// y must lie inside the image.
std::array<std::uint8_t, 4> at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.data.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(Lanczos3, KernelAndTaps) {
  EXPECT_DOUBLE_EQ(lanczos3(0.0), 1.0);
  // The kernel is zero at whole numbers other than 0 and everywhere from 3 outwards, so 3.5 and -4
  // lie outside its reach. At 0.5 it is sinc(0.5) times sinc(0.5 / 3), that is 0.63662 · 0.95493 =
  // 0.60793.
  for (double x : {1.0, 2.0, 3.0, 3.5, -4.0}) EXPECT_NEAR(lanczos3(x), 0.0, 1e-12) << x;
  EXPECT_NEAR(lanczos3(0.5), 0.6079271, 1e-6);
  EXPECT_NEAR(lanczos3(-1.5), lanczos3(1.5), 1e-15);
  for (const auto& [in, out] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{100, 37}, {37, 100}, {5, 1}, {1, 9}}) {
    const auto taps = lanczos3_taps(in, out);
    ASSERT_EQ(taps.size(), out);
    for (const ResampleTaps& t : taps) {
      // Weights that sum to 1 keep a flat colour at its value, also at the borders where part of
      // the kernel is cut off. The window must end inside the source, or the resampler would read
      // past a row.
      EXPECT_NEAR(std::accumulate(t.weights.begin(), t.weights.end(), 0.0), 1.0, 1e-5);
      EXPECT_LE(t.start + t.weights.size(), in);
    }
    // Shrinking widens the kernel: every source pixel reaches an output pixel.
    if (out < in) {
      const std::size_t widest = std::max_element(taps.begin(), taps.end(), [](auto& a, auto& b) {
                                   return a.weights.size() < b.weights.size();
                                 })->weights.size();
      // The kernel spans six output pixels, measured in source pixels. For 100 to 37 that is 6 ·
      // 100 / 37 = 16.2, cut to 16, and 2 are allowed for rounding at the ends, so at least 14
      // taps. For 5 to 1 it would be 28, more than the source has, so the limit is all 5 pixels.
      // As out < in, the quotient is at least 6 and the subtraction cannot wrap.
      EXPECT_GE(widest, std::min<std::size_t>(in, static_cast<std::size_t>(6.0 * in / out) - 2));
    }
  }
}

TEST(Lanczos3, FlatAreasStayFlatAndBandsDoNotMatter) {
  RgbaImage src = filled(301, 203, {40, 120, 200, 255});
  const CancellationToken token;
  // The sizes shrink both axes, enlarge both, and keep the width while the height collapses to a
  // single row. The last argument, 1 against 7, may not change a byte of the result.
  for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{97, 61}, {640, 480}, {301, 1}}) {
    std::vector<std::uint8_t> one, many;
    ASSERT_TRUE(resample_lanczos3(src.data, src.width, src.height, w, h, one, token, 1));
    ASSERT_TRUE(resample_lanczos3(src.data, src.width, src.height, w, h, many, token, 7));
    EXPECT_EQ(one, many);
    for (std::size_t i = 0; i < one.size(); i += 4) {
      ASSERT_EQ((std::array<std::uint8_t, 4>{one[i], one[i + 1], one[i + 2], one[i + 3]}),
                (std::array<std::uint8_t, 4>{40, 120, 200, 255}));
    }
  }
}

// Transparent pixels carry colour too (here red); weighted by alpha they lend
// none of it to the green motif next to them.
TEST(Lanczos3, TransparentNeighboursLendNoColour) {
  RgbaImage src = filled(64, 64, {255, 0, 0, 0});
  paint(src, 16, 16, 48, 48, {0, 255, 0, 255});
  auto out = resize_rgba(src, 0, 0, 64, 64, 23, 23, CancellationToken{});
  ASSERT_TRUE(out);
  for (std::size_t i = 0; i < out->data.size(); i += 4) {
    // A pixel of alpha 0 shows no colour, so its RGB bytes are not held to anything.
    if (out->data[i + 3] == 0) continue;
    EXPECT_EQ(out->data[i], 0) << "pixel " << i / 4 << " alpha " << int(out->data[i + 3]);
    EXPECT_GE(out->data[i + 1], 250);
  }
  // Alpha falls off at the rim and stays 255 inside.
  EXPECT_EQ(at(*out, 11, 11)[3], 255);
  // One output pixel covers 64 / 23 = 2.78 source pixels, so the kernel reaches 3 · 2.78 = 8.3 to
  // each side. The corner pixel is centred at 1.4 and sees no further than 9.7, short of the motif
  // at 16. Pixel 11 is centred at 32, the middle of the motif.
  EXPECT_EQ(at(*out, 0, 0)[3], 0);
}

TEST(ResizeRgba, CopiesCropsAndHonoursCancellation) {
  RgbaImage src = filled(10, 8, {0, 0, 0, 0});
  paint(src, 3, 2, 7, 6, {9, 8, 7, 255});
  // Changes the red byte of pixel (3, 2), the first one of the crop. Finding 200 at (0, 0) of the
  // result shows that the box starts exactly there; its right and bottom edges, 7 and 6, are
  // exclusive.
  src.data[(2 * 10 + 3) * 4] = 200;
  auto same = resize_rgba(src, 3, 2, 7, 6, 4, 4, CancellationToken{});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->width, 4u);
  EXPECT_EQ(at(*same, 0, 0), (std::array<std::uint8_t, 4>{200, 8, 7, 255}));
  EXPECT_EQ(at(*same, 3, 3), (std::array<std::uint8_t, 4>{9, 8, 7, 255}));
  CancellationToken cancelled;
  // A token cancelled before the call has to give the Cancelled error, not a partly filled image.
  cancelled.cancel();
  auto refused = resize_rgba(src, 0, 0, 10, 8, 5, 4, cancelled);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(refused.error().v));
}

TEST(ExportFixes, SemiTransparencyAndNearBlack) {
  const AlphaRules rules = test::tee_front_profile().alpha;
  struct Case {
    std::string name;
    SemiTransparencyFix fix;
    bool near_black;
    std::array<std::uint8_t, 4> pixel;  // a flat 16 × 16 area of it
    std::uint32_t x, y;
    std::array<std::uint8_t, 4> expected;
  };
  // Threshold splits between 127 and 128. Halftone compares alpha with a value t that depends on
  // the position and sets the pixel opaque only if alpha is greater: at (1, 0) t is 130, so 130
  // vanishes and 131 stays. Threshold and halftone leave the colour bytes alone and change alpha.
  // Near black turns a grey of 10 into 0, but neither a grey of 20, which sits on the limit, nor a
  // pixel with an alpha as faint as 5.
  const std::vector<Case> cases = {
      {"threshold 128", SemiTransparencyFix::Threshold, false, {50, 60, 70, 128}, 3, 3, {50, 60, 70, 255}},
      {"threshold 127", SemiTransparencyFix::Threshold, false, {50, 60, 70, 127}, 3, 3, {50, 60, 70, 0}},
      {"blend over black", SemiTransparencyFix::BlendWithGarment, false, {255, 255, 255, 128}, 3, 3,
       {128, 128, 128, 255}},
      {"halftone at t = 2", SemiTransparencyFix::Halftone, false, {1, 2, 3, 13}, 0, 0, {1, 2, 3, 255}},
      {"halftone at t = 254", SemiTransparencyFix::Halftone, false, {1, 2, 3, 252}, 0, 7, {1, 2, 3, 0}},
      {"halftone 130 at t = 130", SemiTransparencyFix::Halftone, false, {1, 2, 3, 130}, 1, 0, {1, 2, 3, 0}},
      {"halftone 131 at t = 130", SemiTransparencyFix::Halftone, false, {1, 2, 3, 131}, 1, 0, {1, 2, 3, 255}},
      {"near black", SemiTransparencyFix::Keep, true, {10, 10, 10, 255}, 3, 3, {0, 0, 0, 255}},
      {"sum 200000 stays", SemiTransparencyFix::Keep, true, {20, 20, 20, 255}, 3, 3, {20, 20, 20, 255}},
      {"faint near black stays", SemiTransparencyFix::Keep, true, {10, 10, 10, 5}, 3, 3, {10, 10, 10, 5}},
      {"keep changes nothing", SemiTransparencyFix::Keep, false, {10, 10, 10, 128}, 3, 3, {10, 10, 10, 128}},
  };
  GarmentColor black = test::black_garment();
  // Pure black adds nothing to the blend, so white at alpha 128 gives 255 · 128 / 255 = 128 in
  // each channel, and the result is opaque.
  black.textile_hex = "#000000";
  for (const Case& c : cases) {
    RgbaImage motif = filled(16, 16, c.pixel);
    ASSERT_TRUE(apply_export_fixes(motif, c.near_black, c.fix, black, rules)) << c.name;
    EXPECT_EQ(at(motif, c.x, c.y), c.expected) << c.name;
  }
}

TEST(ExportFixes, EdgesStayAndGarmentIsCheckedFirst) {
  const AlphaRules rules = test::tee_front_profile().alpha;
  // Opaque left, transparent right, an anti-aliased column between.
  RgbaImage motif = filled(9, 5, {0, 0, 0, 0});
  paint(motif, 0, 0, 4, 5, {9, 9, 9, 255});
  // By itself an alpha of 100 is below the threshold of 128 and would drop to 0. Here it is the
  // soft rim of an opaque shape, which the fix has to leave alone so that edges stay smooth. No
  // garment is passed, as only blending needs one.
  paint(motif, 4, 0, 5, 5, {9, 9, 9, 100});
  const RgbaImage before = motif;
  ASSERT_TRUE(apply_export_fixes(motif, false, SemiTransparencyFix::Threshold, std::nullopt, rules));
  EXPECT_EQ(motif.data, before.data);

  RgbaImage semi = filled(4, 4, {9, 9, 9, 128});
  const RgbaImage semi_before = semi;
  // Near black is switched on too, and a colour of 9 is dark enough for it. The pixels must still
  // be unchanged after both refusals, which shows that the garment is checked before any fix
  // starts to write.
  auto none = apply_export_fixes(semi, true, SemiTransparencyFix::BlendWithGarment, std::nullopt, rules);
  ASSERT_FALSE(none);
  EXPECT_EQ(std::get<InvalidInput>(none.error().v).reason,
            "Für „mit Textilfarbe verrechnen“ wird eine Textilfarbe benötigt");
  GarmentColor bad = test::white_garment();
  bad.textile_hex = "weiß";
  auto unreadable = apply_export_fixes(semi, true, SemiTransparencyFix::BlendWithGarment, bad, rules);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(std::get<InvalidInput>(unreadable.error().v).reason, "Textilfarbe ist kein gültiger Hex-Wert");
  EXPECT_EQ(semi.data, semi_before.data);
}

TEST(PlaceOnCanvas, PositionsTheMotif) {
  RgbaImage motif = filled(10, 10, {1, 2, 3, 255});
  ExportGeometry g;
  g.canvas_width = 20;
  g.canvas_height = 20;
  g.offset_x = 5;
  g.offset_y = 7;
  auto canvas = place_on_canvas(motif, g);
  ASSERT_TRUE(canvas);
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      // The motif covers offset to offset + 10, end excluded: columns 5 to 14 and rows 7 to 16.
      // The rest of the canvas is fully transparent.
      const bool inside = x >= 5 && x < 15 && y >= 7 && y < 17;
      EXPECT_EQ(at(*canvas, x, y), inside ? (std::array<std::uint8_t, 4>{1, 2, 3, 255})
                                          : (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    }
  }
  // 11 + 10 = 21 exceeds the width of 20, so the motif is refused rather than clipped.
  g.offset_x = 11;
  EXPECT_FALSE(place_on_canvas(motif, g));
  g.canvas_width = 20000;
  g.canvas_height = 20000;
  // With the offset back at 0 the motif fits, which leaves the size of the canvas, 400 million
  // pixels, as the reason for the error.
  g.offset_x = 0;
  auto huge = place_on_canvas(motif, g);
  ASSERT_FALSE(huge);
  EXPECT_EQ(std::get<PrintError::Encode>(huge.error().v).message, "Leinwand zu groß");
}

// Sets just the three fields that decide the source colour space; the rest of the header keeps its
// defaults.
ImageHeader header_with(std::optional<std::string> icc, bool srgb_chunk = false, ColorMode mode = ColorMode::Rgba) {
  ImageHeader h;
  h.icc_profile = std::move(icc);
  h.srgb_chunk = srgb_chunk;
  h.color_mode = mode;
  return h;
}

// Reference: sRGB to Adobe RGB (1998), relative colorimetric, from the
// published primaries (D65, gamma 563/256); lcms2's transicc agrees.
TEST(ColourConversion, SrgbToAdobeRgbMatchesReferenceValues) {
  // The alpha values vary on purpose. Green at alpha 10 and white at alpha 0 must convert like
  // opaque colours, so colour is not weighted by alpha here, and alpha itself comes back
  // unchanged.
  const std::vector<std::pair<std::array<std::uint8_t, 4>, std::array<int, 3>>> cases = {
      {{255, 0, 0, 255}, {219, 0, 0}},     {{0, 255, 0, 10}, {144, 255, 60}}, {{0, 0, 255, 255}, {0, 0, 250}},
      {{255, 255, 255, 0}, {255, 255, 255}}, {{128, 128, 128, 77}, {127, 127, 127}}, {{200, 100, 50, 255}, {177, 100, 56}},
      {{0, 0, 0, 255}, {0, 0, 0}},
  };
  std::vector<std::uint8_t> pixels;
  for (const auto& [in, out] : cases) pixels.insert(pixels.end(), in.begin(), in.end());
  ASSERT_TRUE(convert_colour_profile(pixels, header_with(std::nullopt), ImageColorProfile::None, ColorProfile::AdobeRgb));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [in, out] = cases[i];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixels[i * 4 + c], out[c], 1) << "colour " << i << " channel " << c;
    EXPECT_EQ(pixels[i * 4 + 3], in[3]) << "alpha of colour " << i;
  }
}

TEST(ColourConversion, WhenItRunsAndFromWhere) {
  const std::vector<std::uint8_t> red = {255, 0, 0, 255};
  struct Case {
    std::string name;
    ImageHeader header;
    ColorProfile target;
    int expected_red;
  };
  // sRGB red becomes 219 in Adobe RGB, so a row expecting 219 shows that its source was read as
  // sRGB, even with an unusable profile embedded. Adobe red lies outside sRGB and is clipped to
  // 255.
  const std::vector<Case> cases = {
      {"srgb to srgb: untouched", header_with(test::make_icc("srgb", "anders")), ColorProfile::Srgb, 255},
      {"adobe to adobe: untouched", header_with(test::make_icc("adobe")), ColorProfile::AdobeRgb, 255},
      {"untagged to srgb runs from sRGB", header_with(std::nullopt), ColorProfile::Srgb, 255},
      {"sRGB chunk to adobe", header_with(std::nullopt, true), ColorProfile::AdobeRgb, 219},
      {"adobe red stays full red in sRGB", header_with(test::make_icc("adobe")), ColorProfile::Srgb, 255},
      {"cmyk profile on RGB pixels counts as sRGB", header_with(test::make_icc("cmyk")), ColorProfile::AdobeRgb, 219},
      {"grey profile counts as sRGB", header_with(test::make_icc("gray")), ColorProfile::AdobeRgb, 219},
      {"broken profile counts as sRGB", header_with(std::string("nonsense")), ColorProfile::AdobeRgb, 219},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> px = red;
    ASSERT_TRUE(convert_colour_profile(px, c.header, source_colour_kind(c.header), c.target)) << c.name;
    EXPECT_NEAR(px[0], c.expected_red, 1) << c.name;
  }
  // From the embedded Adobe RGB profile: the reference green comes back as sRGB green.
  std::vector<std::uint8_t> green = {144, 255, 60, 255};
  ASSERT_TRUE(convert_colour_profile(green, header_with(test::make_icc("adobe")), ImageColorProfile::AdobeRgb,
                                     ColorProfile::Srgb));
  // The input is itself rounded to whole bytes, so the channels near 0 get a tolerance of 2.
  EXPECT_NEAR(green[0], 0, 2);
  EXPECT_NEAR(green[1], 255, 1);
  EXPECT_NEAR(green[2], 0, 2);
  // The pixel mode outranks the embedded profile: CMYK pixels count as CMYK even with an sRGB
  // profile. Without a profile, the sRGB chunk alone is enough for sRGB.
  EXPECT_EQ(source_colour_kind(header_with(test::make_icc("srgb"), false, ColorMode::Cmyk)), ImageColorProfile::Cmyk);
  EXPECT_EQ(source_colour_kind(header_with(std::nullopt)), ImageColorProfile::None);
  EXPECT_EQ(source_colour_kind(header_with(std::nullopt, true)), ImageColorProfile::Srgb);
}

TEST(ExportIcc, ProfilesClassifyAsTheirSpace) {
  for (const auto& [target, kind, description] :
       std::vector<std::tuple<ColorProfile, ImageColorProfile, std::string>>{
           {ColorProfile::Srgb, ImageColorProfile::Srgb, "sRGB IEC61966-2.1"},
           {ColorProfile::AdobeRgb, ImageColorProfile::AdobeRgb, "Adobe RGB 1998"}}) {
    auto icc = build_export_icc(target);
    ASSERT_TRUE(icc);
    // Runs the built profile through the same classifier that reads the profiles of source images,
    // so an exported file is recognised when it is loaded again.
    const IccClass c = classify_icc_profile(*icc);
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.description, description);
    // Comes before the raw reads of the ICC header, as indexing byte 8 needs that many bytes and
    // substr throws if its start lies past the end. Bytes 12 to 15 hold the device class, 16 to 19
    // the colour space.
    ASSERT_GT(icc->size(), 12u);
    EXPECT_EQ(static_cast<unsigned char>((*icc)[8]), 4u);  // version 4
    EXPECT_EQ(icc->substr(12, 4), "mntr");
    EXPECT_EQ(icc->substr(16, 4), "RGB ");
  }
}

}  // namespace
}  // namespace veltro
