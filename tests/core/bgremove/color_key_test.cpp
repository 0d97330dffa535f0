/*
 * Exercises the removal of a plain backdrop in the order its steps depend on each other. A key
 * colour is measured at the corners or the border, and a tolerance becomes a distance threshold.
 * With both, a fill from the image edges marks the background, and cut_and_soften then uses that
 * mask to clear pixels and fade the rim in place. The images are built in memory by small helpers,
 * and a simple second fill serves as the yardstick for the fast one.
 */
#include "bgremove/color_key.hpp"

#include <cmath>
#include <deque>
#include <random>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// The width is widened to size_t first, so the product is not computed in 32 bits where size_t is
// larger.
RgbaImage filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.data.size(); i += 4)
    std::copy(rgba.begin(), rgba.end(), image.data.begin() + i);
  return image;
}

// Pixels lie row by row with four bytes each. In an image 13 wide, pixel (9, 6) starts at byte (6
// * 13 + 9) * 4 = 348 and its alpha is byte 351. x and y must lie inside the image; nothing checks
// them.
void put(RgbaImage& image, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> rgba) {
  std::copy(rgba.begin(), rgba.end(), image.data.begin() + (std::size_t{y} * image.width + x) * 4);
}

std::uint8_t alpha_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  return image.data[(std::size_t{y} * image.width + x) * 4 + 3];
}

// The plain pixel-by-pixel fill from every edge pixel, as the oracle.
std::vector<std::uint8_t> reference_mask(const RgbaImage& image, const KeyColour& key, double t) {
  const std::uint32_t w = image.width, h = image.height;
  std::vector<std::uint8_t> mask(std::size_t{w} * h, 0);
  std::deque<std::pair<std::uint32_t, std::uint32_t>> todo;
  // A pixel is marked when it enters the queue, not when it leaves it, so each one is queued at
  // most once.
  const auto join = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t i = std::size_t{y} * w + x;
    if (mask[i]) return;
    const std::uint8_t* p = image.data.data() + i * 4;
    const double d = std::sqrt((p[0] - key.r) * (p[0] - key.r) + (p[1] - key.g) * (p[1] - key.g) +
                               (p[2] - key.b) * (p[2] - key.b));
    // A fully transparent pixel joins whatever its colour. A distance equal to t still joins, so a
    // threshold of 0 takes exactly the key colour.
    if (p[3] != 0 && d > t) return;
    mask[i] = 1;
    todo.emplace_back(x, y);
  };
  // Corners are offered twice, and in an image one pixel high or wide so is the whole line; the
  // mark in join makes the repeats harmless.
  for (std::uint32_t x = 0; x < w; ++x) join(x, 0), join(x, h - 1);
  for (std::uint32_t y = 0; y < h; ++y) join(0, y), join(w - 1, y);
  while (!todo.empty()) {
    const auto [x, y] = todo.front();
    todo.pop_front();
    // Only the four direct neighbours are tried, so a diagonal contact does not connect two areas.
    // The coordinates are unsigned, and the checks keep them from wrapping below zero.
    if (x > 0) join(x - 1, y);
    if (x + 1 < w) join(x + 1, y);
    if (y > 0) join(x, y - 1);
    if (y + 1 < h) join(x, y + 1);
  }
  return mask;
}

TEST(ColorKeyFill, SpanFillMarksExactlyWhatThePixelFillMarks) {
  // Mazes of background and motif: corridors one pixel wide, diagonal-only
  // contacts, pockets enclosed by the motif, transparent pixels of any colour.
  struct Case {
    const char* name;
    std::uint32_t w, h;
    double motif_share;
    bool transparent_specks;
    double tolerance;
  };
  const Case cases[] = {{"sparse", 61, 47, 0.2, false, 24},   {"dense", 64, 64, 0.55, false, 24},
                        {"specks", 50, 70, 0.45, true, 10},   {"exact key", 33, 40, 0.4, false, 0},
                        {"one row", 97, 1, 0.3, false, 24},   {"one column", 1, 83, 0.3, false, 24},
                        {"near limit", 80, 30, 0.6, true, 59}};
  // The fixed seed repeats the same images on every run. All cases draw from this one generator,
  // so adding or moving a case changes the images of those after it.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    RgbaImage image = filled(c.w, c.h, {250, 250, 248, 255});
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> shade(0, 255);
    for (std::uint32_t y = 0; y < c.h; ++y) {
      for (std::uint32_t x = 0; x < c.w; ++x) {
        // One roll decides the pixel. With a motif share of 0.45 and specks on, a roll below 0.45
        // gives a motif pixel, one from there up to 0.55 a transparent speck, and the rest stays
        // backdrop.
        const double roll = unit(random);
        if (roll < c.motif_share) {
          put(image, x, y,
              {static_cast<std::uint8_t>(shade(random)), static_cast<std::uint8_t>(shade(random)),
               static_cast<std::uint8_t>(shade(random)), 255});
        } else if (c.transparent_specks && roll < c.motif_share + 0.1) {
          put(image, x, y, {10, 20, 30, 0});
        }
      }
    }
    // Both fills get the same key and threshold, so a difference in the masks can only come from
    // the fills themselves.
    const KeyColour key = measure_key_colour(image, ColorKeySample::Border);
    const double t = color_key_threshold(c.tolerance);
    EXPECT_EQ(fill_background_mask(image, key, t, CancellationToken()), reference_mask(image, key, t))
        << c.name;
  }
}

TEST(ColorKeyFill, PendingSeedsStayNearTheEdgeLengthOnAPlainBackdrop) {
  // A pixel-by-pixel fill holds a large share of the backdrop's pixels at once;
  // runs need a few per row.
  const std::uint32_t w = 900, h = 700;
  RgbaImage image = filled(w, h, {255, 255, 255, 255});
  for (std::uint32_t y = 200; y < 500; ++y) {
    for (std::uint32_t x = 300; x < 600; ++x) put(image, x, y, {200, 30, 30, 255});
  }
  FillStats stats;
  const auto mask =
      fill_background_mask(image, {255, 255, 255}, color_key_threshold(24), CancellationToken(), &stats);
  ASSERT_FALSE(mask.empty());
  // The limit is 4 * (900 + 700) = 6400 seeds, against 540000 backdrop pixels.
  EXPECT_LE(stats.most_pending, 4 * std::size_t{w + h});
  EXPECT_EQ(mask[0], 1);
  // Pixel (450, 350) is in the middle of the red square and must stay unmarked.
  EXPECT_EQ(mask[std::size_t{350} * w + 450], 0);
}

TEST(ColorKeyFill, ATriggeredTokenStopsTheFill) {
  const RgbaImage image = filled(600, 600, {255, 255, 255, 255});
  CancellationToken cancel;
  // The token is triggered before the fill starts. An empty mask is the sign of a cancelled fill;
  // a finished one has an entry for every pixel.
  cancel.cancel();
  EXPECT_TRUE(fill_background_mask(image, {255, 255, 255}, 10, cancel).empty());
}

TEST(ColorKeySampling, MeasuresCornersOrBorderAndFallsBackToWhite) {
  RgbaImage one = filled(1, 1, {10, 20, 30, 255});
  // In an image of one pixel all four corners are that pixel, so its colour comes back unchanged.
  EXPECT_EQ(measure_key_colour(one, ColorKeySample::Corners), (KeyColour{10, 20, 30}));
  // No opaque pixel is left to measure, so the default KeyColour is returned.
  EXPECT_EQ(measure_key_colour(filled(5, 4, {9, 9, 9, 0}), ColorKeySample::Corners), (KeyColour{}));

  // Transparent corner blocks, an opaque border elsewhere.
  RgbaImage framed = filled(10, 10, {0, 0, 0, 255});
  for (std::uint32_t y = 0; y < 10; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x) {
      const bool corner = (x < 3 || x > 6) && (y < 3 || y > 6);
      if (corner)
        put(framed, x, y, {0, 0, 0, 0});
      else if (x == 0 || y == 0 || x == 9 || y == 9)
        put(framed, x, y, {100, 50, 0, 255});
    }
  }
  EXPECT_EQ(measure_key_colour(framed, ColorKeySample::Corners), (KeyColour{}));
  // The transparent corner pixels are on the border as well but must not count. As black they
  // would pull the mean below {100, 50, 0}.
  EXPECT_EQ(measure_key_colour(framed, ColorKeySample::Border), (KeyColour{100, 50, 0}));

  // Border of a 1-pixel-high image: each pixel twice, so the mean is the plain mean.
  RgbaImage row = filled(2, 1, {0, 0, 0, 255});
  put(row, 1, 0, {100, 100, 100, 255});
  // Each channel is (0 + 100) / 2 = 50.
  EXPECT_EQ(measure_key_colour(row, ColorKeySample::Border), (KeyColour{50, 50, 50}));
}

// The tolerance is a percentage of the largest RGB distance: 50 gives half of it, and values below
// 0 or above 100 are held at the ends.
TEST(ColorKeyThreshold, ClampsTheTolerance) {
  const struct {
    double tolerance, threshold;
  } cases[] = {{-5, 0}, {0, 0}, {50, kMaxRgbDistance / 2}, {100, kMaxRgbDistance}, {250, kMaxRgbDistance}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(color_key_threshold(c.tolerance), c.threshold) << c.tolerance;
}

TEST(ColorKeyCut, RemovesTheBackdropSoftensTheRimAndKeepsEnclosedPockets) {
  // White backdrop; a black ring with a white pocket inside; a grey rim pixel
  // right of the ring at distance ~128 from white.
  RgbaImage image = filled(13, 13, {255, 255, 255, 255});
  for (std::uint32_t y = 4; y <= 8; ++y) {
    for (std::uint32_t x = 4; x <= 8; ++x) {
      if (x == 4 || x == 8 || y == 4 || y == 8) put(image, x, y, {0, 0, 0, 255});
    }
  }
  // The pixel starts with alpha 200 and not 255, which shows that softening scales the alpha a
  // pixel already has.
  put(image, 9, 6, {181, 181, 181, 200});
  const KeyColour key = measure_key_colour(image, ColorKeySample::Corners);
  const double t = color_key_threshold(24);
  const auto mask = fill_background_mask(image, key, t, CancellationToken());
  cut_and_soften(image, mask, key, t);

  EXPECT_EQ(alpha_at(image, 0, 0), 0);
  EXPECT_EQ(image.data[0], 255) << "colour under alpha 0 stays";
  // The pocket has exactly the key colour, but the fill starts at the image edges and cannot cross
  // the ring.
  EXPECT_EQ(alpha_at(image, 6, 6), 255) << "pocket inside the ring stays";
  EXPECT_EQ(alpha_at(image, 4, 6), 255) << "black rim far from the key keeps its alpha";
  // Each channel is 255 - 181 = 74 away from white, so d is about 128.2.
  const double d = std::sqrt(3.0 * 74 * 74);
  // The kept share rises from 0 at distance t to 1 at 1.6 * t; at 1.3 * t it is one half.
  const double f = std::clamp((d - t) / (0.6 * t), 0.0, 1.0);
  EXPECT_EQ(alpha_at(image, 9, 6), static_cast<int>(std::round(200 * f)));
  // These two checks make sure that the pixel really lies on the ramp, so the comparison above
  // cannot pass with a share of 0 or 1.
  EXPECT_GT(alpha_at(image, 9, 6), 0);
  EXPECT_LT(alpha_at(image, 9, 6), 200);
}

// The ramp at the rim is 0.6 * t wide and so has no width at threshold 0. The pixel at (3, 3)
// differs from white by just 1 in red and must still keep its full alpha next to removed pixels.
TEST(ColorKeyCut, ToleranceZeroLeavesNoPartialAlpha) {
  RgbaImage image = filled(8, 8, {255, 255, 255, 255});
  put(image, 3, 3, {254, 255, 255, 255});
  put(image, 2, 3, {0, 0, 0, 255});
  const KeyColour key = measure_key_colour(image, ColorKeySample::Corners);
  const auto mask = fill_background_mask(image, key, 0, CancellationToken());
  cut_and_soften(image, mask, key, 0);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      const bool kept = (x == 3 || x == 2) && y == 3;
      EXPECT_EQ(alpha_at(image, x, y), kept ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(ColorKeyCut, SaysWhenItTookEverythingOrNothing) {
  RgbaImage motif = filled(9, 9, {255, 255, 255, 255});
  for (std::uint32_t y = 3; y <= 5; ++y) {
    for (std::uint32_t x = 3; x <= 5; ++x) put(motif, x, y, {200, 0, 0, 255});
  }
  // Black and white columns: the corners' mean is grey, which no pixel is.
  RgbaImage stripes = filled(8, 8, {255, 255, 255, 255});
  for (std::uint32_t y = 0; y < 8; ++y) {
    // Even columns turn black and odd ones stay white.
    for (std::uint32_t x = 0; x < 8; x += 2) put(stripes, x, y, {0, 0, 0, 255});
  }
  const struct {
    const char* what;
    RgbaImage image;
    double tolerance;
    CutoutRemoved removed;
  } cases[] = {
      {"a motif on white", motif, 24, CutoutRemoved::Part},
      {"all white", filled(9, 9, {255, 255, 255, 255}), 24, CutoutRemoved::All},
      {"all white at tolerance 0", filled(9, 9, {255, 255, 255, 255}), 0, CutoutRemoved::All},
      {"already transparent", filled(4, 4, {10, 20, 30, 0}), 24, CutoutRemoved::All},
      {"no pixel near the key", stripes, 0, CutoutRemoved::None},
  };
  for (const auto& c : cases) {
    // cut_and_soften changes the image it is given, and the table is const, so each case works on
    // a copy.
    RgbaImage image = c.image;
    const KeyColour key = measure_key_colour(image, ColorKeySample::Corners);
    const double t = color_key_threshold(c.tolerance);
    const auto mask = fill_background_mask(image, key, t, CancellationToken());
    // The already transparent image counts as All: its pixels join the fill whatever their colour,
    // although no alpha is left to remove.
    EXPECT_EQ(cut_and_soften(image, mask, key, t), c.removed) << c.what;
  }
  EXPECT_EQ(cutout_removed_json(CutoutRemoved::Part), "part");
  EXPECT_EQ(cutout_removed_json(CutoutRemoved::All), "all");
  EXPECT_EQ(cutout_removed_json(CutoutRemoved::None), "none");
}

}  // namespace
}  // namespace veltro
