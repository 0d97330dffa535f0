#include "printcheck/scan.hpp"

#include <random>

#include <gtest/gtest.h>

namespace veltro {
namespace {

AlphaRules builtin_alpha() {
  AlphaRules a;
  a.semi_min = 13;
  a.semi_max = 252;
  a.ghost_max = 12;
  a.edge_radius_px = 2;
  a.warn_share = 0.001;
  a.error_share = 0.01;
  a.severity_on_light_garment = RuleSeverity::Info;
  a.severity_for_dtf = RuleSeverity::Error;
  return a;
}

RgbaImage image_of(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> fill) {
  RgbaImage image{w, h, {}};
  image.data.resize(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < image.data.size(); i += 4) std::copy(fill.begin(), fill.end(), image.data.begin() + i);
  return image;
}

void set(RgbaImage& image, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> v) {
  std::copy(v.begin(), v.end(), image.data.begin() + (std::size_t{y} * image.width + x) * 4);
}

void fill_rect(RgbaImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
               std::array<std::uint8_t, 4> v) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) set(image, x, y, v);
  }
}

GarmentColor garment(std::string textile) {
  GarmentColor g;
  g.id = "g";
  g.name = "Testfarbe";
  g.textile_hex = std::move(textile);
  return g;
}

TEST(SplitRowsTest, BandsOfAtLeast64RowsAndAtMostEight) {
  struct Case {
    std::uint32_t rows;
    unsigned processors;
    std::vector<RowBand> bands;
  };
  const std::vector<Case> cases = {
      {0, 8, {}},
      {63, 16, {{0, 63}}},
      {1000, 16, {{0, 125}, {125, 250}, {250, 375}, {375, 500}, {500, 625}, {625, 750}, {750, 875}, {875, 1000}}},
      {200, 3, {{0, 67}, {67, 134}, {134, 200}}},
      {130, 4, {{0, 65}, {65, 130}}},
      {500, 0, {{0, 500}}},
      {10, 8, {{0, 10}}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_rows(c.rows, c.processors), c.bands) << c.rows << "/" << c.processors;
}

TEST(ScanTest, EmptyAndFullyOpaqueImages) {
  EXPECT_EQ(scan_pixels(RgbaImage{0, 5, {}}, builtin_alpha(), std::nullopt, 4), PixelStats{});
  EXPECT_EQ(scan_pixels(RgbaImage{5, 0, {}}, builtin_alpha(), std::nullopt, 4), PixelStats{});

  const auto s = scan_pixels(image_of(7, 5, {200, 200, 200, 255}), builtin_alpha(), std::nullopt, 4);
  EXPECT_EQ(s.opaque, 35u);
  EXPECT_EQ(s.visible, 35u);
  EXPECT_EQ(s.non_transparent, 35u);
  EXPECT_EQ(s.transparent, 0u);
  EXPECT_EQ(s.visible_box, (PixelBox{true, 0, 0, 7, 5}));
  EXPECT_DOUBLE_EQ(s.border_opaque_share, 1.0);
}

TEST(ScanTest, AlphaClassesAtTheirEdges) {
  // One row of alpha values around every threshold.
  const std::vector<std::uint8_t> alphas = {0, 1, 12, 13, 252, 253, 254, 255};
  RgbaImage image = image_of(static_cast<std::uint32_t>(alphas.size()), 1, {100, 100, 100, 0});
  for (std::uint32_t x = 0; x < alphas.size(); ++x) set(image, x, 0, {100, 100, 100, alphas[x]});
  const auto s = scan_pixels(image, builtin_alpha(), std::nullopt, 1);
  EXPECT_EQ(s.transparent, 1u);
  EXPECT_EQ(s.non_transparent, 7u);
  EXPECT_EQ(s.visible, 5u);  // 13 and up
  EXPECT_EQ(s.semi, 2u);     // 13 and 252
  EXPECT_EQ(s.opaque, 1u);
  // 1 and 12 lie left of the visible box that starts at column 3.
  EXPECT_EQ(s.ghost, 2u);
  EXPECT_EQ(s.ghost_box, (PixelBox{true, 1, 0, 3, 1}));
  EXPECT_EQ(s.visible_box, (PixelBox{true, 3, 0, 8, 1}));
  // Border: every pixel of a one-row image; 253, 254, 255 are above semiMax.
  EXPECT_DOUBLE_EQ(s.border_opaque_share, 3.0 / 8.0);
}

TEST(ScanTest, AntiAliasedRimIsNoSemiAreaButASoftShadowIs) {
  // A hard logo: transparent outside, a one-pixel rim of alpha 100, opaque inside.
  RgbaImage logo = image_of(20, 20, {0, 0, 0, 0});
  fill_rect(logo, 5, 5, 15, 15, {10, 20, 30, 100});
  fill_rect(logo, 6, 6, 14, 14, {10, 20, 30, 255});
  const auto hard = scan_pixels(logo, builtin_alpha(), std::nullopt, 1);
  EXPECT_EQ(hard.semi, 36u);
  EXPECT_EQ(hard.semi_area, 0u);
  EXPECT_FALSE(hard.semi_area_box.present);

  // A shadow of alpha 128 between transparency and an opaque block: 12
  // columns wide, no window of radius 2 sees both sides, so all of it counts;
  // 2 columns wide, every window does.
  RgbaImage shadow = image_of(30, 10, {0, 0, 0, 0});
  fill_rect(shadow, 10, 0, 22, 10, {0, 0, 0, 128});
  fill_rect(shadow, 22, 0, 30, 10, {0, 0, 0, 255});
  const auto soft = scan_pixels(shadow, builtin_alpha(), std::nullopt, 1);
  EXPECT_EQ(soft.semi, 120u);
  EXPECT_EQ(soft.semi_area, 120u);
  EXPECT_EQ(soft.semi_area_box, (PixelBox{true, 10, 0, 22, 10}));
  RgbaImage narrow = image_of(30, 10, {0, 0, 0, 0});
  fill_rect(narrow, 10, 0, 12, 10, {0, 0, 0, 128});
  fill_rect(narrow, 12, 0, 30, 10, {0, 0, 0, 255});
  EXPECT_EQ(scan_pixels(narrow, builtin_alpha(), std::nullopt, 1).semi_area, 0u);

  // Windows at the corner are clipped to the image: of a 3 × 3 soft corner
  // with one opaque pixel at (4, 4), only (2, 2) sees both extremes.
  RgbaImage corner = image_of(8, 8, {0, 0, 0, 0});
  fill_rect(corner, 0, 0, 3, 3, {0, 0, 0, 128});
  set(corner, 4, 4, {0, 0, 0, 255});
  const auto clipped = scan_pixels(corner, builtin_alpha(), std::nullopt, 1);
  EXPECT_EQ(clipped.semi_area, 8u);
  EXPECT_EQ(clipped.semi_area_box, (PixelBox{true, 0, 0, 3, 3}));

  // The export's mask marks the same pixels as semi_area counts.
  for (const RgbaImage* image : {&logo, &shadow, &corner}) {
    std::vector<std::uint8_t> mask(std::size_t{image->width} * image->height, 0);
    for (const RowBand band : split_rows(image->height, 4)) {
      mark_solid_semi_pixels(*image, scan_thresholds(builtin_alpha()), band,
                             mask.data() + std::size_t{band.start_row} * image->width);
    }
    const auto s = scan_pixels(*image, builtin_alpha(), std::nullopt, 1);
    EXPECT_EQ(static_cast<std::uint64_t>(std::count(mask.begin(), mask.end(), 1)), s.semi_area);
  }
}

TEST(ScanTest, GhostsOnlyOutsideTheVisibleBox) {
  RgbaImage image = image_of(10, 3, {0, 0, 0, 0});
  fill_rect(image, 2, 0, 6, 3, {50, 50, 50, 255});
  set(image, 3, 1, {50, 50, 50, 10});  // inside the box
  set(image, 6, 1, {50, 50, 50, 10});  // one column outside
  const auto s = scan_pixels(image, builtin_alpha(), std::nullopt, 1);
  EXPECT_EQ(s.ghost, 1u);
  EXPECT_EQ(s.ghost_box, (PixelBox{true, 6, 1, 7, 2}));

  // Without any visible pixel every faint pixel is a ghost.
  RgbaImage faint = image_of(4, 4, {0, 0, 0, 5});
  const auto f = scan_pixels(faint, builtin_alpha(), std::nullopt, 1);
  EXPECT_EQ(f.ghost, 16u);
  EXPECT_FALSE(f.visible_box.present);
}

TEST(ScanTest, NearBlackAndLowContrast) {
  RgbaImage image = image_of(4, 1, {0, 0, 0, 255});
  set(image, 1, 0, {12, 12, 12, 255});
  set(image, 2, 0, {13, 13, 13, 255});
  set(image, 3, 0, {255, 255, 255, 255});
  EXPECT_EQ(scan_pixels(image, builtin_alpha(), std::nullopt, 1).near_black, 1u);

  struct Case {
    std::string textile;
    std::uint64_t low;
  };
  // White counts the white pixel, black counts pure black and the two dark
  // greys; an invalid colour switches the test off.
  const std::vector<Case> cases = {{"#FFF", 1},       {"  ##ffffff ", 1}, {"FFFFFF", 1}, {"#000000", 3},
                                   {"#ffff", 0},      {"#GGGGGG", 0},     {"", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(scan_pixels(image, builtin_alpha(), garment(c.textile), 1).low_contrast, c.low) << c.textile;
  }
  const auto white = prepare_garment_contrast(garment("#ffffff"));
  EXPECT_NEAR(white.lower, 0.7577, 1e-4);
  EXPECT_NEAR(white.upper, 1.315, 1e-4);
  EXPECT_FALSE(prepare_garment_contrast(std::nullopt).enabled);
}

TEST(ScanTest, HexColours) {
  EXPECT_EQ(parse_hex_colour("fa0"), (Rgb8{255, 170, 0}));
  EXPECT_EQ(parse_hex_colour("#0a0B0c"), (Rgb8{10, 11, 12}));
  EXPECT_EQ(parse_hex_colour("\t#ffffff\n"), (Rgb8{255, 255, 255}));
  for (const char* bad : {"", "#", "12345", "1234567", "#12 456", "xyz"}) EXPECT_FALSE(parse_hex_colour(bad)) << bad;
}

TEST(ScanTest, SameResultForEveryBandCount) {
  // Random blobs of every alpha class over 300 rows, so that windows cross
  // every band border.
  std::mt19937 rng(7);
  RgbaImage image = image_of(97, 300, {0, 0, 0, 0});
  std::uniform_int_distribution<int> pos(10, 70), row(40, 250), len(1, 12), any(0, 255), faint(1, 12);
  for (int i = 0; i < 400; ++i) {
    const auto x = static_cast<std::uint32_t>(pos(rng));
    const auto y = static_cast<std::uint32_t>(row(rng));
    const std::array<std::uint8_t, 4> v{static_cast<std::uint8_t>(any(rng)), static_cast<std::uint8_t>(any(rng)),
                                        static_cast<std::uint8_t>(any(rng)), static_cast<std::uint8_t>(any(rng))};
    fill_rect(image, x, y, x + static_cast<std::uint32_t>(len(rng)), y + static_cast<std::uint32_t>(len(rng)), v);
  }
  // Faint pixels above and below the motif.
  for (std::uint32_t x = 0; x < 97; x += 5) {
    set(image, x, 3, {9, 9, 9, static_cast<std::uint8_t>(faint(rng))});
    set(image, x, 290, {9, 9, 9, static_cast<std::uint8_t>(faint(rng))});
  }
  const auto g = garment("#202020");
  const auto one = scan_pixels(image, builtin_alpha(), g, 1);
  EXPECT_GT(one.semi_area, 0u);
  EXPECT_GT(one.ghost, 0u);
  for (unsigned p : {2u, 3u, 4u, 8u, 16u}) EXPECT_EQ(scan_pixels(image, builtin_alpha(), g, p), one) << p;
}

}  // namespace
}  // namespace veltro
