#pragma once

// The pixel scan: an RGBA image reduced, on parallel row bands, to the counts,
// boxes and shares the print rules judge. Pure; the result does not depend on
// the number of bands.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "catalog/catalog.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/garment.hpp"

namespace veltro {

// A pixel rectangle with exclusive maxima; an absent box has all values 0.
struct PixelBox {
  bool present = false;
  std::uint32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;

  void merge(const PixelBox& other);
  // Widens the box to columns [x0, x1) of row y.
  void widen(std::uint32_t x0, std::uint32_t x1, std::uint32_t y);
  std::uint32_t width() const { return max_x - min_x; }
  std::uint32_t height() const { return max_y - min_y; }
  bool operator==(const PixelBox&) const = default;
};

struct PixelStats {
  std::uint64_t non_transparent = 0;
  std::uint64_t transparent = 0;
  std::uint64_t opaque = 0;
  std::uint64_t semi = 0;
  std::uint64_t semi_area = 0;
  std::uint64_t ghost = 0;
  std::uint64_t near_black = 0;
  std::uint64_t visible = 0;
  std::uint64_t low_contrast = 0;
  double border_opaque_share = 0.0;
  PixelBox visible_box;
  PixelBox ghost_box;
  PixelBox semi_area_box;
  bool operator==(const PixelStats&) const = default;
};

struct RowBand {
  std::uint32_t start_row = 0;
  std::uint32_t end_row = 0;  // exclusive
  bool operator==(const RowBand&) const = default;
};

// The four thresholds the scan copies from the profile's alpha rules.
struct ScanThresholds {
  std::uint8_t semi_min = 0, semi_max = 0, ghost_max = 0;
  std::uint32_t edge_radius = 0;
};
ScanThresholds scan_thresholds(const AlphaRules& rules);

struct GarmentContrast {
  bool enabled = false;
  std::array<float, 256> linear{};
  float lower = 0.0F, upper = 0.0F;
};
GarmentContrast prepare_garment_contrast(const std::optional<GarmentColor>& garment);

// Bands of at least 64 rows (unless the image is shorter), at most 8 and at
// most one per processor; `processors` 0 counts as 1.
std::vector<RowBand> split_rows(std::uint32_t rows, unsigned processors);
// The same with the processors this machine reports.
std::vector<RowBand> split_rows(std::uint32_t rows);

// First pass of one band: non_transparent, transparent, opaque, semi and the
// visible box.
PixelStats count_alpha_band(const RgbaImage& image, RowBand band, std::uint8_t semi_min, std::uint8_t semi_max);

// Second pass of one band: ghost, semi_area, near_black, visible,
// low_contrast and the ghost and semi-area boxes.
PixelStats scan_row_band(const RgbaImage& image, RowBand band, const ScanThresholds& t, const PixelBox& visible_box,
                         const GarmentContrast& contrast);

// Writes 1 into `mask_slice` at (y - band.start_row) × width + x for every
// pixel of the band that is semi-transparent and passes the window test.
void mark_solid_semi_pixels(const RgbaImage& image, const ScanThresholds& t, RowBand band, std::uint8_t* mask_slice);

// The solid semi-transparent pixels of the whole image as a width × height
// byte mask (1: marked), computed on the bands of split_rows in parallel.
std::vector<std::uint8_t> scan_semi_mask_parallel(const RgbaImage& image, const AlphaRules& rules);

PixelStats scan_pixels(const RgbaImage& image, const AlphaRules& rules, const std::optional<GarmentColor>& garment);
// The same over the bands of `processors` (tests and benchmarks).
PixelStats scan_pixels(const RgbaImage& image, const AlphaRules& rules, const std::optional<GarmentColor>& garment,
                       unsigned processors);

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};
// "#rrggbb" or "#rgb" (any number of leading "#", white space around).
std::optional<Rgb8> parse_hex_colour(std::string_view text);

}  // namespace veltro
