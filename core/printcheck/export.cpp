/*
 * Carries out the pixel stages of an export on row-major RGBA8 buffers: crop and resample, repair
 * in place, placement on the canvas. Each stage checks its arguments before it changes or
 * allocates pixels and reports a refusal as a PrintError. Only the resampling stage takes a
 * cancellation token.
 */
#include "printcheck/export.hpp"

#include <cstring>

#include "printcheck/resample.hpp"
#include "printcheck/scan.hpp"

namespace veltro {

// Holds each value from 0 to 63 once, so the thresholds derived from it are evenly spaced and
// every 8 × 8 tile turns a uniform alpha into a matching share of opaque pixels.
const std::array<std::array<std::uint8_t, 8>, 8> kBayer8{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

namespace {

tl::unexpected<PrintError> cancelled() { return tl::unexpected(PrintError{Cancelled{}}); }

// Copies row by row. The box must be non-empty and inside the source: the sides are unsigned
// differences and nothing is checked here, so resize_rgba validates before it calls.
RgbaImage copy_crop(const RgbaImage& source, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  RgbaImage out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  const std::size_t row_bytes = std::size_t{out.width} * 4;
  out.data.resize(row_bytes * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::memcpy(out.data.data() + y * row_bytes,
                source.data.data() + (std::size_t{y0 + y} * source.width + x0) * 4, row_bytes);
  }
  return out;
}

}  // namespace

tl::expected<RgbaImage, PrintError> resize_rgba(const RgbaImage& source, std::uint32_t x0, std::uint32_t y0,
                                                std::uint32_t x1, std::uint32_t y1, std::uint32_t target_width,
                                                std::uint32_t target_height, const CancellationToken& cancel) {
  if (cancel.is_cancelled()) return cancelled();
  // x0 and y0 need no test of their own against the source, since they lie below x1 and y1, which
  // are tested.
  if (x1 <= x0 || y1 <= y0 || x1 > source.width || y1 > source.height || target_width == 0 || target_height == 0) {
    return tl::unexpected(PrintError{PrintError::Encode{"Skalierung: ungültiger Ausschnitt"}});
  }
  RgbaImage crop = copy_crop(source, x0, y0, x1, y1);
  // An unchanged size skips the filter, so the pixels stay byte for byte those of the source.
  if (target_width == crop.width && target_height == crop.height) return crop;
  if (cancel.is_cancelled()) return cancelled();
  RgbaImage out;
  out.width = target_width;
  out.height = target_height;
  // A false result is taken as a cancellation during resampling; the partly filled output is
  // dropped.
  if (!resample_lanczos3(crop.data, crop.width, crop.height, target_width, target_height, out.data, cancel)) {
    return cancelled();
  }
  return out;
}

tl::expected<void, PrintError> apply_export_fixes(RgbaImage& motif, bool near_black_to_pure_black,
                                                  SemiTransparencyFix fix, const std::optional<GarmentColor>& garment,
                                                  const AlphaRules& rules) {
  Rgb8 g;
  // Only blending needs the garment; the other fixes run without one, and g then stays unused.
  if (fix == SemiTransparencyFix::BlendWithGarment) {
    if (!garment) {
      return tl::unexpected(PrintError{InvalidInput{
          "garmentColorId", "Für „mit Textilfarbe verrechnen“ wird eine Textilfarbe benötigt"}});
    }
    const auto parsed = parse_hex_colour(garment->textile_hex);
    if (!parsed) {
      return tl::unexpected(PrintError{InvalidInput{"garmentColorId", "Textilfarbe ist kein gültiger Hex-Wert"}});
    }
    g = *parsed;
  }
  const std::uint32_t w = motif.width;
  std::uint8_t* px = motif.data.data();
  if (fix != SemiTransparencyFix::Keep) {
    // The mask is taken over the whole motif before the loop changes any alpha, so repairing one
    // pixel cannot alter the choice of another. It has one byte per pixel, in the same row order
    // as the motif.
    const std::vector<std::uint8_t> mask = scan_semi_mask_parallel(motif, rules);
    for (std::size_t i = 0; i < mask.size(); ++i) {
      if (mask[i] == 0) continue;
      std::uint8_t* p = px + i * 4;
      const unsigned a = p[3];
      switch (fix) {
        case SemiTransparencyFix::Threshold:
          p[3] = a >= 128 ? 255 : 0;
          break;
        case SemiTransparencyFix::BlendWithGarment: {
          const unsigned gc[3] = {g.r, g.g, g.b};
          // Mixes by alpha, and the added 127 rounds to nearest. Colour 200 at alpha 128 over
          // garment 50 gives (25600 + 6350 + 127) / 255 = 125. The largest possible result is 255,
          // so the cast loses nothing.
          for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + gc[c] * (255 - a) + 127) / 255);
          p[3] = 255;
          break;
        }
        case SemiTransparencyFix::Halftone: {
          const std::size_t x = i % w, y = i / w;
          // Thresholds run from 2 to 254, so alpha 0 always clears and 255 always stays. At alpha
          // 128 the matrix values 0 to 31 (thresholds up to 126) turn opaque, which is half the
          // tile.
          const unsigned t = kBayer8[y % 8][x % 8] * 4U + 2U;
          p[3] = a > t ? 255 : 0;
          break;
        }
        case SemiTransparencyFix::Keep:
          break;
      }
    }
  }
  // Runs second, so it judges the colours and alpha that the first fix left behind.
  if (near_black_to_pure_black) {
    const std::size_t n = motif.data.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t* p = px + i * 4;
      if (p[3] < rules.semi_min || (p[0] == 0 && p[1] == 0 && p[2] == 0)) continue;
      // The weights add up to 10,000, which puts the limit at a weighted brightness of 12.75: grey
      // 12 (120,000) becomes black, grey 13 (130,000) stays.
      if (2126U * p[0] + 7152U * p[1] + 722U * p[2] < 127'500U) p[0] = p[1] = p[2] = 0;
    }
  }
  return {};
}

tl::expected<RgbaImage, PrintError> place_on_canvas(RgbaImage motif, const ExportGeometry& geometry) {
  if (geometry.canvas_width == motif.width && geometry.canvas_height == motif.height) return motif;
  if (std::uint64_t{geometry.canvas_width} * geometry.canvas_height > kMaxCanvasPixels) {
    return tl::unexpected(PrintError{PrintError::Encode{"Leinwand zu groß"}});
  }
  // Summed in 64 bits, because a wrapped 32-bit sum could pass the test and let the row copy write
  // outside the canvas.
  if (std::uint64_t{geometry.offset_x} + motif.width > geometry.canvas_width ||
      std::uint64_t{geometry.offset_y} + motif.height > geometry.canvas_height) {
    return tl::unexpected(PrintError{PrintError::Encode{"Motiv liegt außerhalb der Leinwand"}});
  }
  RgbaImage canvas;
  canvas.width = geometry.canvas_width;
  canvas.height = geometry.canvas_height;
  // Zero bytes are fully transparent, so whatever the motif does not cover stays see-through. The
  // rows are then copied over it, not blended.
  canvas.data.assign(std::size_t{canvas.width} * canvas.height * 4, 0);
  const std::size_t row_bytes = std::size_t{motif.width} * 4;
  for (std::uint32_t r = 0; r < motif.height; ++r) {
    std::memcpy(canvas.data.data() + (std::size_t{geometry.offset_y + r} * canvas.width + geometry.offset_x) * 4,
                motif.data.data() + r * row_bytes, row_bytes);
  }
  return canvas;
}

}  // namespace veltro
