/*
 * Cuts a plain-coloured background out of an RGBA picture. The key colour is averaged at the rim,
 * a tolerance in percent becomes a colour distance, a flood fill from the border marks the
 * background, and the last step clears the marked pixels and softens their neighbours. Key and
 * threshold should be the same for the fill and the cut, since the softening starts where the fill
 * stopped. Areas of the key colour that are closed off from the border stay. Pixels are four bytes
 * in rows without padding, alpha last.
 */
#include "bgremove/color_key.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace veltro {

namespace {

// Squared channel differences to the key, one table per channel, so a pixel's
// distance costs three loads; the sum keeps the order R, G, B.
class Distance {
 public:
  Distance(const KeyColour& key, double threshold) : threshold_(threshold) {
    // The key may be fractional, being an average: a key value of 250.5 gives 20.25 for the byte
    // 255.
    for (int v = 0; v < 256; ++v) {
      r_[v] = (v - key.r) * (v - key.r);
      g_[v] = (v - key.g) * (v - key.g);
      b_[v] = (v - key.b) * (v - key.b);
    }
    const double t2 = threshold * threshold;
    // Clearly inside or outside needs no root; only the thin band around t²
    // is decided with the root itself.
    below_ = t2 * (1 - 1e-9);
    above_ = t2 * (1 + 1e-9);
  }

  double squared(const std::uint8_t* p) const { return r_[p[0]] + g_[p[1]] + b_[p[2]]; }
  double distance(const std::uint8_t* p) const { return std::sqrt(squared(p)); }

  bool within(const std::uint8_t* p) const {
    const double s = squared(p);
    if (s < below_) return true;
    if (s > above_) return false;
    // A threshold of 0 makes both bounds 0, so an exact key pixel passes neither test above and is
    // accepted here, as 0 <= 0.
    return std::sqrt(s) <= threshold_;
  }

 private:
  std::array<double, 256> r_{}, g_{}, b_{};
  double threshold_;
  double below_ = 0, above_ = 0;
};

struct Sum {
  double r = 0, g = 0, b = 0;
  std::uint64_t n = 0;

  void add(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.data.data() + (std::size_t{y} * image.width + x) * 4;
    // Fully transparent pixels show no colour, so they count neither in the sums nor in n.
    if (p[3] == 0) return;
    r += p[0];
    g += p[1];
    b += p[2];
    ++n;
  }
};

}  // namespace

std::string_view color_key_sample_debug_name(ColorKeySample sample) {
  return sample == ColorKeySample::Corners ? "Corners" : "Border";
}

KeyColour measure_key_colour(const RgbaImage& image, ColorKeySample sample) {
  const std::uint32_t w = image.width, h = image.height;
  Sum sum;
  if (w == 0 || h == 0) return {};
  if (sample == ColorKeySample::Corners) {
    // Blocks of at most 3 by 3 that shrink with a tiny picture, so w - bw cannot go below zero.
    // They may overlap: at 4 by 4 the pixel (1, 1) counts four times.
    const std::uint32_t bw = std::min<std::uint32_t>(3, w), bh = std::min<std::uint32_t>(3, h);
    const std::array<std::pair<std::uint32_t, std::uint32_t>, 4> origins{
        {{0, 0}, {w - bw, 0}, {0, h - bh}, {w - bw, h - bh}}};
    for (const auto& [x0, y0] : origins) {
      for (std::uint32_t y = y0; y < y0 + bh; ++y) {
        for (std::uint32_t x = x0; x < x0 + bw; ++x) sum.add(image, x, y);
      }
    }
  } else {
    for (std::uint32_t x = 0; x < w; ++x) {
      sum.add(image, x, 0);
      sum.add(image, x, h - 1);
    }
    // Starts below the top row and ends above the bottom one, as those rows already hold the
    // corners.
    for (std::uint32_t y = 1; y + 1 < h; ++y) {
      sum.add(image, 0, y);
      sum.add(image, w - 1, y);
    }
  }
  // A fully transparent rim has no colour to average; returning here also avoids dividing by zero.
  if (sum.n == 0) return {};
  const double n = static_cast<double>(sum.n);
  return {sum.r / n, sum.g / n, sum.b / n};
}

double color_key_threshold(double tolerance) {
  // NaN reads as 0: nothing but exact key pixels would join.
  const double share = std::isnan(tolerance) ? 0.0 : std::clamp(tolerance / 100.0, 0.0, 1.0);
  return share * kMaxRgbDistance;
}

// Returns one byte per pixel, 1 for background. An empty result for a picture that has pixels
// means the fill was cancelled; `stats` is then left untouched.
std::vector<std::uint8_t> fill_background_mask(const RgbaImage& image, const KeyColour& key, double threshold,
                                               const CancellationToken& cancel, FillStats* stats) {
  const std::uint32_t w = image.width, h = image.height;
  std::vector<std::uint8_t> mask(std::size_t{w} * h, 0);
  if (w == 0 || h == 0) return mask;
  const Distance distance(key, threshold);
  const std::uint8_t* px = image.data.data();
  const auto joinable = [&](std::size_t i) {
    // A marked pixel never joins again, which is what ends the fill. Transparent pixels join
    // whatever their colour, so the fill also passes through them.
    if (mask[i] != 0) return false;
    const std::uint8_t* p = px + i * 4;
    return p[3] == 0 || distance.within(p);
  };

  // Pending seeds; each becomes the whole joinable run through it.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds;
  // Exactly the number of border seeds pushed below. Corners are pushed twice; the repeats are
  // dropped when popped.
  seeds.reserve(std::size_t{2} * (w + h));
  for (std::uint32_t x = 0; x < w; ++x) {
    seeds.emplace_back(x, 0);
    seeds.emplace_back(x, h - 1);
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    seeds.emplace_back(0, y);
    seeds.emplace_back(w - 1, y);
  }

  // Seeds of the joinable runs of row `y` between columns lo and hi.
  const auto scan_row = [&](std::uint32_t y, std::uint32_t lo, std::uint32_t hi) {
    const std::size_t row = std::size_t{y} * w;
    bool in_run = false;
    for (std::uint32_t x = lo; x <= hi; ++x) {
      if (joinable(row + x)) {
        // One seed per run is enough, as the main loop widens it: with columns 0, 1 and 3
        // joinable, only 0 and 3 are pushed.
        if (!in_run) seeds.emplace_back(x, y);
        in_run = true;
      } else {
        in_run = false;
      }
    }
  };

  std::uint64_t since_check = 0;
  std::size_t most_pending = seeds.size();
  while (!seeds.empty()) {
    most_pending = std::max(most_pending, seeds.size());
    const auto [x, y] = seeds.back();
    seeds.pop_back();
    const std::size_t row = std::size_t{y} * w;
    // The pixel may have been filled through another seed since this one was pushed, or may be a
    // border pixel unlike the key.
    if (!joinable(row + x)) continue;
    // The run may grow beyond the columns of the row it came from; that is how the fill gets round
    // obstacles.
    std::uint32_t lo = x, hi = x;
    while (lo > 0 && joinable(row + lo - 1)) --lo;
    while (hi + 1 < w && joinable(row + hi + 1)) ++hi;
    // Marked before the neighbouring rows are scanned, so their runs cannot lead back into this
    // one.
    std::fill(mask.begin() + static_cast<std::ptrdiff_t>(row + lo),
              mask.begin() + static_cast<std::ptrdiff_t>(row + hi + 1), std::uint8_t{1});
    since_check += hi - lo + 1;
    // Cancellation is looked at after about 65536 filled pixels, so a smaller fill runs to its
    // end.
    if (since_check >= 65536) {
      since_check = 0;
      if (cancel.is_cancelled()) return {};
    }
    // Only the columns directly above and below are scanned, so areas touching just at a corner do
    // not join.
    if (y > 0) scan_row(y - 1, lo, hi);
    if (y + 1 < h) scan_row(y + 1, lo, hi);
  }
  if (stats != nullptr) stats->most_pending = most_pending;
  return mask;
}

std::string_view cutout_removed_json(CutoutRemoved removed) {
  switch (removed) {
    case CutoutRemoved::All:
      return "all";
    case CutoutRemoved::None:
      return "none";
    case CutoutRemoved::Part:
      break;
  }
  return "part";
}

CutoutRemoved cut_and_soften(RgbaImage& image, const std::vector<std::uint8_t>& mask, const KeyColour& key,
                             double threshold) {
  bool changed = false, kept = false;
  const std::uint32_t w = image.width, h = image.height;
  const Distance distance(key, threshold);
  // How far beyond the threshold the softening reaches. It is 0 for a threshold of 0, where the
  // threshold test below keeps the division from running.
  const double band = 0.6 * threshold;
  std::uint8_t* px = image.data.data();
  for (std::uint32_t y = 0; y < h; ++y) {
    // Neighbours are judged by the mask and not by the alpha being rewritten, so the softening
    // stays one pixel deep whatever the order.
    const std::uint8_t* m = mask.data() + std::size_t{y} * w;
    const std::uint8_t* above = y > 0 ? m - w : nullptr;
    const std::uint8_t* below = y + 1 < h ? m + w : nullptr;
    std::uint8_t* p = px + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, p += 4) {
      const std::uint8_t before = p[3];
      if (m[x] != 0) {
        p[3] = 0;
      } else if (threshold > 0 && ((x > 0 && m[x - 1] != 0) || (x + 1 < w && m[x + 1] != 0) ||
                                   (above != nullptr && above[x] != 0) || (below != nullptr && below[x] != 0))) {
        // An edge pixel.
        const double f = std::clamp((distance.distance(p) - threshold) / band, 0.0, 1.0);
        p[3] = static_cast<std::uint8_t>(std::clamp(std::round(p[3] * f), 0.0, 255.0));
      }
      // Compared with the old alpha, so cutting a pixel that was already transparent is no change.
      changed = changed || p[3] != before;
      kept = kept || p[3] != 0;
    }
  }
  // Tested first, so a picture without any visible pixel, an empty one included, reports All even
  // when nothing changed.
  if (!kept) return CutoutRemoved::All;
  return changed ? CutoutRemoved::Part : CutoutRemoved::None;
}

}  // namespace veltro
