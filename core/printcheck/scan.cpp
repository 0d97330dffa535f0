/*
 * Gathers pixel statistics in two passes over row bands that can run on separate threads. The
 * first pass counts alpha classes and finds the visible box of the whole image; the second needs
 * that finished box to recognise ghost pixels, and also measures solid semi-transparent areas,
 * near-black and low contrast. Each band fills its own partial result, and these are summed and
 * merged after the threads have joined. A separate entry point marks the solid semi-transparent
 * pixels in a byte mask, using the same window test.
 */
#include "printcheck/scan.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "util/scan_threads.hpp"
#include "util/text.hpp"

namespace veltro {

void PixelBox::merge(const PixelBox& other) {
  // An absent box carries no usable coordinates, so it must not enter the minima and maxima,
  // whichever side it is on.
  if (!other.present) return;
  if (!present) {
    *this = other;
    return;
  }
  min_x = std::min(min_x, other.min_x);
  min_y = std::min(min_y, other.min_y);
  max_x = std::max(max_x, other.max_x);
  max_y = std::max(max_y, other.max_y);
}

// The column x1 is exclusive like the box's maxima: widen(3, 4, 7) adds the single pixel in column
// 3 of row 7.
void PixelBox::widen(std::uint32_t x0, std::uint32_t x1, std::uint32_t y) { merge(PixelBox{true, x0, y, x1, y + 1}); }

ScanThresholds scan_thresholds(const AlphaRules& rules) {
  return ScanThresholds{rules.semi_min, rules.semi_max, rules.ghost_max, rules.edge_radius_px};
}

// Bands hold at least about 64 rows, and there are at most eight, so small images do not pay for
// threads they cannot use. 200 rows on 8 processors give three bands: 0–67, 67–134 and 134–200.
std::vector<RowBand> split_rows(std::uint32_t rows, unsigned processors) {
  std::vector<RowBand> bands;
  if (rows == 0) return bands;
  // The processor count may be 0, which is what hardware_concurrency returns when it cannot tell;
  // one band is then used.
  const std::uint32_t p = std::max(processors, 1U);
  const std::uint32_t b = rows < 64 ? 1 : rows / 64;
  const std::uint32_t t = std::min({p, b, 8U});
  // Rounded up so that the bands cover all rows; the last one is cut off at the row count and may
  // be shorter.
  std::uint32_t d = (rows + t - 1) / t;
  if (d == 0) d = 1;
  for (std::uint32_t i = 0; i < t; ++i) {
    const std::uint64_t start = std::uint64_t{i} * d;
    const std::uint64_t end = std::min<std::uint64_t>(rows, start + d);
    if (start < end) bands.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
  }
  return bands;
}

std::vector<RowBand> split_rows(std::uint32_t rows) { return split_rows(rows, std::thread::hardware_concurrency()); }

namespace {

// The offset is computed in size_t, since row × width × 4 can exceed 32 bits. Rows lie back to
// back without padding.
const std::uint8_t* row_ptr(const RgbaImage& image, std::uint32_t y) {
  return image.data.data() + std::size_t{y} * image.width * 4;
}

// Row masks over a ring of 2r + 1 rows: bit 0 when the window of radius r
// around a column holds an alpha below semiMin, bit 1 when it holds one
// above semiMax. A mask is made only when a semi-transparent pixel asks, and
// a row with only a few such pixels (an anti-aliased rim crossing it) looks
// at their windows directly instead: both give the same answer, the masks
// pay off from about width ÷ (2r + 1) pixels in a row.
class MaskRing {
 public:
  // The members initialise in declaration order, and the slot count, the buffers and the direct
  // budget depend on the image and the span, so those two must stay declared first. The image is
  // held by reference and has to outlive the ring.
  MaskRing(const RgbaImage& image, const ScanThresholds& t)
      : image_(image),
        t_(t),
        span_(2 * std::uint64_t{t.edge_radius} + 1),
        slots_(static_cast<std::size_t>(std::min<std::uint64_t>(span_, image.height))),
        tags_(slots_, kNone),
        masks_(slots_ * std::size_t{image.width}) {}

  // True when the (2r + 1)² window around (x, y), clipped to the image,
  // does not hold both extremes.
  bool solid(std::uint32_t x, std::uint32_t y) {
    // Queries on a row start out direct. When they exceed the budget the masks are made, and the
    // remaining queries on that row skip this block. The count restarts with each new row, so
    // callers should finish one row before moving to the next.
    if (ensured_for_ != y) {
      if (direct_row_ != y) {
        direct_row_ = y;
        direct_count_ = 0;
      }
      if (++direct_count_ <= direct_budget_) return solid_direct(x, y);
      ensure(y);
    }
    const std::uint32_t r = t_.edge_radius;
    // Clipped at 0 by comparison because an unsigned subtraction would wrap; the lower end is
    // added in 64 bits for the same reason.
    const std::uint32_t y0 = y > r ? y - r : 0;
    const std::uint32_t y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(image_.height - 1, std::uint64_t{y} + r));
    std::uint8_t bits = 0;
    std::size_t s = slot(y0);
    for (std::uint32_t yy = y0; yy <= y1; ++yy) {
      bits |= masks_[s * image_.width + x];
      // Both extremes have been seen, so the pixel lies on a transition between faint and opaque,
      // and the remaining rows cannot change that.
      if (bits == 3) return false;
      // Consecutive rows occupy consecutive slots, so stepping with a wrap replaces a modulo per
      // row.
      if (++s == slots_) s = 0;
    }
    return true;
  }

 private:
  // Row numbers have 32 bits, so this 64-bit value can never equal a real row.
  static constexpr std::uint64_t kNone = UINT64_MAX;

  // Any run of up to slots_ consecutive rows lands in different slots, so the rows of one window
  // never overwrite each other.
  std::size_t slot(std::uint32_t y) const { return static_cast<std::size_t>(y % slots_); }

  // Reads the alpha values themselves, which costs up to (2r + 1)² per query but needs no
  // preparation. It stops after the first row by which both extremes have turned up.
  bool solid_direct(std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t r = t_.edge_radius;
    const std::uint32_t y0 = y > r ? y - r : 0;
    const std::uint32_t y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(image_.height - 1, std::uint64_t{y} + r));
    const std::uint32_t x0 = x > r ? x - r : 0;
    const std::uint32_t x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(image_.width - 1, std::uint64_t{x} + r));
    bool low = false, high = false;
    for (std::uint32_t yy = y0; yy <= y1; ++yy) {
      const std::uint8_t* row = row_ptr(image_, yy);
      for (std::uint32_t xx = x0; xx <= x1; ++xx) {
        const std::uint8_t a = row[std::size_t{xx} * 4 + 3];
        low = low || a < t_.semi_min;
        high = high || a > t_.semi_max;
      }
      if (low && high) return false;
    }
    return true;
  }

  void ensure(std::uint32_t y) {
    const std::uint32_t r = t_.edge_radius;
    const std::uint32_t y0 = y > r ? y - r : 0;
    const std::uint32_t y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(image_.height - 1, std::uint64_t{y} + r));
    for (std::uint32_t yy = y0; yy <= y1; ++yy) {
      const std::size_t s = slot(yy);
      // The tag tells which row a slot holds. Going down by one row therefore computes one new
      // mask row and reuses the others.
      if (tags_[s] != yy) {
        compute(yy, masks_.data() + s * image_.width);
        tags_[s] = yy;
      }
    }
    ensured_for_ = y;
  }

  // Slides a window along the row and keeps counts of low and high alphas in it, so the cost per
  // pixel does not grow with the radius. With r = 1, semi_min 10, semi_max 250 and alphas 0, 100,
  // 255, 255 the masks are 1, 3, 2, 2.
  void compute(std::uint32_t y, std::uint8_t* out) const {
    const std::uint8_t* row = row_ptr(image_, y);
    const std::uint32_t w = image_.width;
    const std::uint64_t r = t_.edge_radius;
    std::uint32_t low = 0, high = 0;
    auto add = [&](std::uint32_t x, int d) {
      const std::uint8_t a = row[std::size_t{x} * 4 + 3];
      // A step of −1 becomes the largest unsigned value, and adding it wraps round to a
      // subtraction of 1. The counts never go below 0, as only columns added earlier are removed.
      if (a < t_.semi_min) low += static_cast<std::uint32_t>(d);
      if (a > t_.semi_max) high += static_cast<std::uint32_t>(d);
    };
    const std::uint32_t first_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(w - 1, r));
    for (std::uint32_t x = 0; x <= first_end; ++x) add(x, 1);
    for (std::uint32_t x = 0; x < w; ++x) {
      out[x] = static_cast<std::uint8_t>((low > 0 ? 1 : 0) | (high > 0 ? 2 : 0));
      // After column x is written, the window moves on: the column entering on the right is added
      // and the one leaving on the left removed, each only if it lies in the image.
      if (std::uint64_t{x} + r + 1 < w) add(static_cast<std::uint32_t>(x + r + 1), 1);
      if (x >= r) add(static_cast<std::uint32_t>(x - r), -1);
    }
  }

  const RgbaImage& image_;
  ScanThresholds t_;
  std::uint64_t span_;
  std::size_t slots_;
  std::vector<std::uint64_t> tags_;
  std::vector<std::uint8_t> masks_;
  std::uint64_t ensured_for_ = kNone;
  std::uint64_t direct_row_ = kNone;
  std::uint64_t direct_count_ = 0;
  // At least one direct query per row. A width of 3000 and a radius of 2 allow 3000 / 5 = 600
  // before the masks are built.
  std::uint64_t direct_budget_ = std::max<std::uint64_t>(1, image_.width / span_);
};

bool semi_alpha(std::uint8_t a, const ScanThresholds& t) { return a >= t.semi_min && a <= t.semi_max; }

// Runs `work` over every band, on a thread each when there are several, and
// returns the partial results in band order.
template <class F>
std::vector<PixelStats> run_bands(const std::vector<RowBand>& bands, F work) {
  // Sized up front so that each thread writes only its own element; no lock is needed, but the
  // vector must not be resized while threads run.
  std::vector<PixelStats> parts(bands.size());
  if (bands.size() == 1) {
    parts[0] = work(bands[0]);
    return parts;
  }
  ScanThreads workers;
  workers.reserve(bands.size());
  for (std::size_t i = 0; i < bands.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. The other captures are
    // references, which hold because the threads are joined before this function returns.
    workers.start([&, i] { parts[i] = work(bands[i]); });
  }
  workers.join();
  return parts;
}

// The share of border pixels with an alpha above semi_max, not only those at 255.
double border_share(const RgbaImage& image, std::uint8_t semi_max) {
  const std::uint32_t w = image.width, h = image.height;
  if (w == 0 || h == 0) return 0.0;
  std::uint64_t visited = 0, opaque = 0;
  auto visit = [&](std::uint32_t x, std::uint32_t y) {
    ++visited;
    if (row_ptr(image, y)[std::size_t{x} * 4 + 3] > semi_max) ++opaque;
  };
  // Corners belong to the top and bottom rows, so the side columns leave them out and no pixel
  // counts twice, even in an image one pixel wide or high. A 4 × 3 image has 4 + 4 + 2 = 10 border
  // pixels.
  for (std::uint32_t x = 0; x < w; ++x) visit(x, 0);
  if (h >= 2) {
    for (std::uint32_t x = 0; x < w; ++x) visit(x, h - 1);
  }
  if (h >= 3) {
    for (std::uint32_t y = 1; y + 1 < h; ++y) {
      visit(0, y);
      if (w >= 2) visit(w - 1, y);
    }
  }
  return static_cast<double>(opaque) / static_cast<double>(visited);
}

}  // namespace

// Without a garment, or with a colour that does not parse, it returns before enabled is set, and
// the scan then counts no low-contrast pixels.
GarmentContrast prepare_garment_contrast(const std::optional<GarmentColor>& garment) {
  GarmentContrast c;
  if (!garment) return c;
  const auto rgb = parse_hex_colour(garment->textile_hex);
  if (!rgb) return c;
  for (int i = 0; i < 256; ++i) {
    const float v = static_cast<float>(i) / 255.0F;
    // The sRGB transfer curve, tabulated for the 256 channel values so that the scan looks up a
    // value instead of calling pow for every pixel.
    c.linear[static_cast<std::size_t>(i)] = v <= 0.04045F ? v / 12.92F : std::pow((v + 0.055F) / 1.055F, 2.4F);
  }
  const float lg = (c.linear[rgb->g] * 0.7152F + c.linear[rgb->r] * 0.2126F) + c.linear[rgb->b] * 0.0722F;
  // Contrast is (lighter + 0.05) / (darker + 0.05). Solving for a ratio of 1.3 in both directions
  // gives the luminance range that is too close to the garment. White gives about 0.758 to 1.315;
  // black gives −0.012 to 0.015, so a pure black pixel falls inside.
  const double k = static_cast<double>(lg) + 0.05;
  c.lower = static_cast<float>(k / 1.3 - 0.05);
  c.upper = static_cast<float>(k * 1.3 - 0.05);
  c.enabled = true;
  return c;
}

// The first pass. An alpha above 0 but below semi_min counts as non-transparent yet is neither
// semi-transparent nor visible.
PixelStats count_alpha_band(const RgbaImage& image, RowBand band, std::uint8_t semi_min, std::uint8_t semi_max) {
  PixelStats s;
  const std::uint32_t w = image.width;
  // Visible: a >= 1 and a >= semiMin.
  const std::uint8_t visible_min = std::max<std::uint8_t>(semi_min, 1);
  for (std::uint32_t y = band.start_row; y < band.end_row; ++y) {
    // Points at the first alpha byte, so a step of 4 moves from alpha to alpha.
    const std::uint8_t* alpha = row_ptr(image, y) + 3;
    // Counting without branches; the visible columns are found from both ends.
    std::uint64_t transparent = 0, opaque = 0, semi = 0;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t a = alpha[std::size_t{x} * 4];
      transparent += a == 0;
      opaque += a == 255;
      semi += static_cast<unsigned>(a >= visible_min) & static_cast<unsigned>(a <= semi_max);
    }
    s.transparent += transparent;
    s.non_transparent += w - transparent;
    s.opaque += opaque;
    s.semi += semi;
    std::uint32_t first = 0;
    while (first < w && alpha[std::size_t{first} * 4] < visible_min) ++first;
    // Rows without a visible pixel leave the box alone. This check also guarantees that the
    // backward search below finds a pixel to stop at.
    if (first == w) continue;
    std::uint32_t end = w;
    while (alpha[std::size_t{end - 1} * 4] < visible_min) --end;
    s.visible_box.widen(first, end, y);
  }
  return s;
}

// The second pass. visible_box must be that of the whole image, not of the band, or faint pixels
// beside a motif in another band would be judged differently depending on the split.
PixelStats scan_row_band(const RgbaImage& image, RowBand band, const ScanThresholds& t, const PixelBox& visible_box,
                         const GarmentContrast& contrast) {
  PixelStats s;
  // A ring changes as it answers, so each band has its own. It reads rows beyond the band's edges
  // from the image, so windows are not cut off there.
  MaskRing masks(image, t);
  const std::uint32_t w = image.width;
  const std::uint8_t visible_min = std::max<std::uint8_t>(t.semi_min, 1);
  for (std::uint32_t y = band.start_row; y < band.end_row; ++y) {
    const std::uint8_t* row = row_ptr(image, y);
    const bool row_in_box = visible_box.present && y >= visible_box.min_y && y < visible_box.max_y;
    std::uint64_t near_black = 0, visible = 0, low_contrast = 0;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = row + std::size_t{x} * 4;
      const std::uint8_t a = p[3];
      if (a == 0) continue;
      // A ghost pixel is faint and lies outside the visible box. Equally faint pixels inside the
      // box, such as a soft edge, are not counted.
      if (a <= t.ghost_max && !(row_in_box && x >= visible_box.min_x && x < visible_box.max_x)) {
        ++s.ghost;
        s.ghost_box.widen(x, x + 1, y);
      }
      if (a < visible_min) continue;  // neither semi-transparent nor visible
      if (a <= t.semi_max && masks.solid(x, y)) {
        ++s.semi_area;
        s.semi_area_box.widen(x, x + 1, y);
      }
      // Integer luma with weights that add up to 10000, so the limit 127500 stands for 12.75, or 5
      // % of 255. Grey 12 gives 120000 and counts, grey 13 gives 130000 and does not. Pure black
      // is left out because it is not merely near black.
      const std::uint32_t weighted = 2126U * p[0] + 7152U * p[1] + 722U * p[2];
      near_black += static_cast<unsigned>(weighted < 127500U) & static_cast<unsigned>((p[0] | p[1] | p[2]) != 0);
      ++visible;
      if (contrast.enabled) {
        const float l =
            (contrast.linear[p[0]] * 0.2126F + contrast.linear[p[1]] * 0.7152F) + contrast.linear[p[2]] * 0.0722F;
        low_contrast += static_cast<unsigned>(contrast.lower < l) & static_cast<unsigned>(l < contrast.upper);
      }
    }
    s.near_black += near_black;
    s.visible += visible;
    s.low_contrast += low_contrast;
  }
  return s;
}

// Writes only ones, so the caller provides a zeroed slice. The slice begins at the band's first
// row, which is why that row is subtracted from the index.
void mark_solid_semi_pixels(const RgbaImage& image, const ScanThresholds& t, RowBand band, std::uint8_t* mask_slice) {
  MaskRing masks(image, t);
  const std::uint32_t w = image.width;
  for (std::uint32_t y = band.start_row; y < band.end_row; ++y) {
    const std::uint8_t* row = row_ptr(image, y);
    for (std::uint32_t x = 0; x < w; ++x) {
      if (semi_alpha(row[std::size_t{x} * 4 + 3], t) && masks.solid(x, y)) {
        mask_slice[std::size_t{y - band.start_row} * w + x] = 1;
      }
    }
  }
}

std::vector<std::uint8_t> scan_semi_mask_parallel(const RgbaImage& image, const AlphaRules& rules) {
  std::vector<std::uint8_t> mask(std::size_t{image.width} * image.height, 0);
  if (mask.empty()) return mask;
  const ScanThresholds t = scan_thresholds(rules);
  ScanThreads workers;
  for (const RowBand& band : split_rows(image.height)) {
    // The band is copied into the task as the loop variable changes. Bands do not overlap, so the
    // threads write to separate parts of the mask.
    workers.start([&image, &t, &mask, band] {
      mark_solid_semi_pixels(image, t, band, mask.data() + std::size_t{band.start_row} * image.width);
    });
  }
  workers.join();
  return mask;
}

PixelStats scan_pixels(const RgbaImage& image, const AlphaRules& rules, const std::optional<GarmentColor>& garment,
                       unsigned processors) {
  PixelStats stats;
  if (image.width == 0 || image.height == 0) return stats;
  const ScanThresholds t = scan_thresholds(rules);
  const std::vector<RowBand> bands = split_rows(image.height, processors);

  for (const PixelStats& part :
       run_bands(bands, [&](RowBand b) { return count_alpha_band(image, b, t.semi_min, t.semi_max); })) {
    stats.non_transparent += part.non_transparent;
    stats.transparent += part.transparent;
    stats.opaque += part.opaque;
    stats.semi += part.semi;
    stats.visible_box.merge(part.visible_box);
  }
  const GarmentContrast contrast = prepare_garment_contrast(garment);
  // Fixed between the two passes: the threads of the second read it, and it has to include the
  // parts of all bands by then.
  const PixelBox visible_box = stats.visible_box;
  for (const PixelStats& part :
       run_bands(bands, [&](RowBand b) { return scan_row_band(image, b, t, visible_box, contrast); })) {
    stats.ghost += part.ghost;
    stats.semi_area += part.semi_area;
    stats.near_black += part.near_black;
    stats.visible += part.visible;
    stats.low_contrast += part.low_contrast;
    stats.ghost_box.merge(part.ghost_box);
    stats.semi_area_box.merge(part.semi_area_box);
  }
  stats.border_opaque_share = border_share(image, t.semi_max);
  return stats;
}

PixelStats scan_pixels(const RgbaImage& image, const AlphaRules& rules, const std::optional<GarmentColor>& garment) {
  return scan_pixels(image, rules, garment, std::thread::hardware_concurrency());
}

std::optional<Rgb8> parse_hex_colour(std::string_view text) {
  std::string_view s = trim_unicode_space(text);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  // Only the short and the long form pass, which also keeps the index below within the six digits.
  if (s.size() != 3 && s.size() != 6) return std::nullopt;
  std::array<int, 6> d{};
  for (std::size_t i = 0; i < s.size(); ++i) {
    d[i] = hex_value(s[i]);
    if (d[i] < 0) return std::nullopt;
  }
  if (s.size() == 3) {
    // Times 17 doubles the digit: f becomes 255 and 8 becomes 136, which is 88 in hexadecimal.
    return Rgb8{static_cast<std::uint8_t>(d[0] * 17), static_cast<std::uint8_t>(d[1] * 17),
                static_cast<std::uint8_t>(d[2] * 17)};
  }
  return Rgb8{static_cast<std::uint8_t>(d[0] * 16 + d[1]), static_cast<std::uint8_t>(d[2] * 16 + d[3]),
              static_cast<std::uint8_t>(d[4] * 16 + d[5])};
}

}  // namespace veltro
