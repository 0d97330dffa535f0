/*
 * Checks the overlay layers by exact pixel counts on small images. A test fills an image, paints
 * rectangles into it, wraps it as a loaded PNG and asks for one overlay kind; the returned layer
 * has the size of the image, so the same coordinates serve in both. Most expectations are areas
 * worked out by hand, so a shift of one pixel in a border or radius changes the count. The last
 * test takes the path through a written file and reads back its header.
 */
#include "printcheck/overlay.hpp"

#include <gtest/gtest.h>

#include "core/printcheck/image_writers.hpp"
#include "core/printcheck/print_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "printcheck/meta.hpp"

namespace veltro {
namespace {

using test::filled;
using test::paint;
using Px = std::array<std::uint8_t, 4>;

// Compared with all four channels, alpha included, so a change of tint or opacity in the renderer
// has to be followed here.
const Px kClear{0, 0, 0, 0};
const Px kSemi{255, 138, 0, 210};
const Px kGhost{255, 0, 200, 235};
const Px kBounds{0, 200, 255, 255};

LoadedImage loaded(RgbaImage image) {
  LoadedImage out;
  out.name = "m.png";
  out.header = test::png_header_for(image);
  out.pixels = std::move(image);
  return out;
}

Px at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.data.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The comparison yields 0 or 1 and is added as a number; a pixel that is merely close to the
// colour does not count.
std::size_t count(const RgbaImage& layer, const Px& v) {
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < layer.height; ++y)
    for (std::uint32_t x = 0; x < layer.width; ++x) n += at(layer, x, y) == v;
  return n;
}

RgbaImage draw(const RgbaImage& image, OverlayKind kind, AlphaRules rules = test::tee_front_profile().alpha) {
  auto layer = draw_print_overlay(loaded(image), rules, kind);
  EXPECT_TRUE(layer);
  EXPECT_EQ(layer->width, image.width);
  EXPECT_EQ(layer->height, image.height);
  return std::move(*layer);
}

TEST(PrintOverlay, SemiTransparentAreasButNotEdges) {
  // A flat alpha-128 area bordered only by transparency: painted whole.
  RgbaImage shadow = filled(30, 20, {0, 0, 0, 0});
  // The right and bottom bounds are exclusive, so this is 20 × 10 = 200 pixels.
  paint(shadow, 5, 5, 25, 15, {0, 0, 0, 128});
  EXPECT_EQ(count(draw(shadow, OverlayKind::SemiTransparent), kSemi), 200u);

  // An opaque block with a one-pixel rim of 100 on transparency: the rim is an edge.
  RgbaImage rim = filled(30, 30, {0, 0, 0, 0});
  paint(rim, 5, 5, 25, 25, {0, 0, 0, 100});
  // Overwrites 18 × 18 = 324 of the 400 pixels painted before, which leaves a rim of 76 with alpha
  // 100. The order of the two calls matters.
  paint(rim, 6, 6, 24, 24, {0, 0, 0, 255});
  EXPECT_EQ(count(draw(rim, OverlayKind::SemiTransparent), kSemi), 0u);

  // Radius 0: every pixel of alpha 13 … 252 counts; with semiMin 0 transparent ones too.
  AlphaRules zero = test::tee_front_profile().alpha;
  zero.edge_radius_px = 0;
  EXPECT_EQ(count(draw(rim, OverlayKind::SemiTransparent, zero), kSemi), 400u - 324u);
  zero.semi_min = 0;
  // The 576 pixels are the 500 transparent ones around the block plus the 76 of the rim; only the
  // opaque core drops out.
  EXPECT_EQ(count(draw(rim, OverlayKind::SemiTransparent, zero), kSemi), 900u - 324u);
}

TEST(PrintOverlay, GhostPixelsAreEnlarged) {
  RgbaImage image = filled(60, 60, {0, 0, 0, 0});
  paint(image, 20, 20, 30, 30, {0, 0, 0, 255});
  // Only the alpha byte, at offset 3 of the pixel, is set; 5 lies within the ghost range of the
  // profile, which ends at 12.
  image.data[(std::size_t{50} * 60 + 50) * 4 + 3] = 5;  // far from the motif
  image.data[(std::size_t{0} * 60 + 0) * 4 + 3] = 5;    // in the corner
  image.data[(std::size_t{25} * 60 + 25) * 4 + 3] = 5;  // inside the visible box
  image.data[(std::size_t{10} * 60 + 50) * 4 + 3] = 13;  // too strong for a ghost
  const RgbaImage layer = draw(image, OverlayKind::GhostPixels);
  // A ghost is drawn as a square reaching 3 pixels to each side: 7 × 7 = 49 around (50, 50). The
  // one in the corner is clipped to columns and rows 0 to 3, which gives 4 × 4 = 16. The other two
  // pixels add nothing.
  EXPECT_EQ(count(layer, kGhost), 49u + 16u);
  EXPECT_EQ(at(layer, 47, 47), kGhost);
  EXPECT_EQ(at(layer, 53, 53), kGhost);
  EXPECT_EQ(at(layer, 46, 50), kClear);
  EXPECT_EQ(at(layer, 3, 3), kGhost);
  EXPECT_EQ(at(layer, 4, 0), kClear);
}

TEST(PrintOverlay, BoundsFrameTheVisibleMotif) {
  RgbaImage wide = filled(40, 40, {0, 0, 0, 0});
  paint(wide, 10, 10, 30, 30, {0, 0, 0, 255});
  const RgbaImage frame = draw(wide, OverlayKind::Bounds);
  // The frame is 3 pixels thick and lies inside the 20 × 20 box, so 14 × 14 = 196 pixels in the
  // middle stay clear and (13, 13) is the first of them.
  EXPECT_EQ(count(frame, kBounds), 400u - 196u);
  EXPECT_EQ(at(frame, 10, 10), kBounds);
  EXPECT_EQ(at(frame, 29, 29), kBounds);
  EXPECT_EQ(at(frame, 13, 13), kClear);

  RgbaImage narrow = filled(40, 40, {0, 0, 0, 0});
  paint(narrow, 10, 10, 14, 30, {0, 0, 0, 255});
  // With a width of 4 the left and right bands of 3 overlap; each pixel is still painted once, so
  // the whole 4 × 20 box is filled.
  EXPECT_EQ(count(draw(narrow, OverlayKind::Bounds), kBounds), 80u);

  EXPECT_EQ(count(draw(filled(8, 8, {0, 0, 0, 0}), OverlayKind::Bounds), kClear), 64u);
}

TEST(PrintOverlay, AlphaOnlyAndThinLines) {
  RgbaImage image = filled(10, 10, {200, 10, 10, 255});
  paint(image, 0, 0, 3, 3, {200, 10, 10, 0});
  const RgbaImage alpha = draw(image, OverlayKind::AlphaOnly);
  // The layer shows alpha as an opaque grey: 0 becomes black and 255 white, and the red of the
  // image does not come through.
  EXPECT_EQ(at(alpha, 0, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(at(alpha, 9, 9), (Px{255, 255, 255, 255}));
  EXPECT_EQ(count(draw(image, OverlayKind::ThinLines), kClear), 100u);
}

TEST(PrintOverlay, WritesAPlainPngAndRefusesCmyk) {
  test::TempDir dir;
  // The test does not create the overlays directory itself, yet the write below has to succeed.
  const auto out = dir.path() / "overlays" / "abc.png";
  RgbaImage image = filled(12, 9, {0, 0, 0, 128});
  ASSERT_TRUE(render_print_overlay(loaded(image), test::tee_front_profile(), OverlayKind::ThinLines, out));
  auto header = read_image_header(out, kMaxImagePixels);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 12u);
  EXPECT_EQ(header->height, 9u);
  EXPECT_EQ(header->color_mode, ColorMode::Rgba);
  EXPECT_FALSE(header->icc_profile);
  EXPECT_FALSE(header->dpi);

  LoadedImage cmyk = loaded(image);
  // The header still says RGBA, so the refusal hangs on the absent pixels and not on the colour
  // mode.
  cmyk.pixels.reset();
  const auto missing = dir.path() / "overlays" / "cmyk.png";
  auto refused = render_print_overlay(cmyk, test::tee_front_profile(), OverlayKind::AlphaOnly, missing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<PrintError::Decode>(refused.error().v).message, "Für dieses Bild ist keine Überlagerung möglich");
  // A refusal must come before anything is written under the target name.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace veltro
