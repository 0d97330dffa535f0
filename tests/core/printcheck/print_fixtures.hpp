/*
 * Supplies the inputs that the print check tests share. A test makes an image with one colour,
 * paints rectangles over it and then derives a header from its size, which it may alter before the
 * analysis. The header does not look at the pixels, so it claims alpha even for an opaque image.
 */
#pragma once

// The tee-front print profile as the built-in catalog has it, a kit of
// garment colours, and images built pixel by pixel for the rule tests.

#include <array>
#include <cstdint>

#include "printcheck/decode.hpp"
#include "printcheck/garment.hpp"
#include "printcheck/meta.hpp"

namespace veltro::test {

inline PrintProfile tee_front_profile() {
  PrintProfile p;
  p.id = "shirtigo-tee-front";
  p.techniques = {PrintTechnique::Dtg, PrintTechnique::Dtf};
  p.title = "T-Shirt Vorderseite";
  p.print_area_mm = {330, 450};
  p.safe_area_mm = SizeMm{280, 360};
  p.default_width_mm = 280;
  p.target_dpi = 300;
  p.error_below_dpi = 150;
  p.min_px_per_side = 1000;
  p.max_px_per_side = 10500;
  p.warn_file_bytes = 50331648;
  p.max_file_bytes = 67108864;
  p.accepted_upload_formats = {UploadFormat::Png, UploadFormat::Jpeg};
  p.color.export_profile = ColorProfile::AdobeRgb;
  p.color.accepted_profiles = {ColorProfile::AdobeRgb, ColorProfile::Srgb};
  // The values go by position, so they must follow the member order of AlphaRules. Alpha 13 to 252
  // counts as semi-transparent and up to 12 as a ghost, so the two ranges meet without a gap.
  p.alpha = AlphaRules{13, 252, 12, 2, 0.001, 0.01, RuleSeverity::Info, RuleSeverity::Error};
  return p;
}

inline GarmentColor white_garment() {
  return GarmentColor{"white", "Weiß", "#ffffff", "#ffffff", std::nullopt, false, false, "#000000"};
}
inline GarmentColor black_garment() {
  return GarmentColor{"black", "Schwarz", "#000000", "#111111", std::nullopt, false, true, "#ffffff"};
}

inline RgbaImage filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> v) {
  // Widening to size_t before multiplying keeps the byte count from wrapping at 32 bits.
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.data.size(); i += 4) std::copy(v.begin(), v.end(), image.data.begin() + i);
  return image;
}

// Replaces the pixels without blending. x1 and y1 are exclusive, and nothing is clipped, so the
// rectangle must lie inside the image.
inline void paint(RgbaImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                  std::array<std::uint8_t, 4> v) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      std::copy(v.begin(), v.end(), image.data.begin() + (std::size_t{y} * image.width + x) * 4);
    }
  }
}

// A PNG header with alpha and an sRGB chunk, 300 dpi stored, for an image.
inline ImageHeader png_header_for(const RgbaImage& image) {
  ImageHeader h;
  h.format = ImageFormat::Png;
  h.width = image.width;
  h.height = image.height;
  h.file_bytes = 1000;
  h.dpi = HeaderDpi{299.9994, 299.9994, DpiSource::PHYs};
  // PNG stores whole pixels per metre: 11811 × 0.0254 = 299.9994, the nearest it gets to 300 dpi.
  // Both fields must be changed together if a test wants them to agree.
  h.png_pixels_per_metre = std::pair{11811u, 11811u};
  h.srgb_chunk = true;
  h.has_alpha = true;
  h.color_mode = ColorMode::Rgba;
  return h;
}

}  // namespace veltro::test
