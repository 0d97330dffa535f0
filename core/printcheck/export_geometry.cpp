/*
 * Turns a planned width in millimetres into whole pixels and back, and refuses plans that do not
 * fit. The options are checked first, then the target size is derived from the crop, tested
 * against the print area in millimetres, and finally laid out on the canvas in pixels. Pixel
 * limits come last, when both sizes are known.
 */
#include "printcheck/export_geometry.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "json/number.hpp"

namespace veltro {

namespace {

tl::unexpected<PrintError> invalid(std::string_view field, std::string reason) {
  return tl::unexpected(PrintError{InvalidInput{std::string(field), std::move(reason)}});
}

// Shortest decimal form without a forced fraction: 300, 297.5.
std::string area_text(double v) {
  std::string s = json::format_double(v);
  if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
  return s;
}

}  // namespace

// The negated comparison also catches NaN. Range tests precede the cast because converting an
// out-of-range double to an integer is undefined; within range the fraction is cut off.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::int64_t saturate_i64(double v) {
  if (std::isnan(v)) return 0;
  // This literal rounds to 2^63 as a double, the first value that no longer fits, hence >= and not
  // >.
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Example: 100 mm is 1181.1 and gives 1181 pixels.
double mm_to_px(double mm) { return std::round(mm / 25.4 * 300.0); }

tl::expected<ExportGeometry, PrintError> plan_export_geometry(const PixelBox& crop, const PrintExportOptions& options,
                                                              const SizeMm& area) {
  const double planned = options.planned_width_mm;
  // Written as a negated condition so that NaN and infinity are refused along with zero and
  // negative widths.
  if (!(std::isfinite(planned) && planned > 0.0)) return invalid("plannedWidthMm", "muss größer als 0 sein");
  if (!(std::isfinite(options.offset_top_mm) && options.offset_top_mm >= 0.0)) {
    return invalid("offsetTopMm", "darf nicht negativ sein");
  }
  if (!std::isfinite(options.offset_center_mm)) return invalid("offsetCenterMm", "ungültiger Wert");

  ExportGeometry g;
  g.x0 = crop.min_x;
  g.y0 = crop.min_y;
  g.x1 = crop.max_x;
  g.y1 = crop.max_y;
  g.offset_top_mm = options.offset_top_mm;
  g.offset_center_mm = options.offset_center_mm;
  const double motif_w = crop.width(), motif_h = crop.height();

  const double planned_px = mm_to_px(planned);
  // At least one pixel is assumed, so a tiny width that rounds to 0 still gives a positive scale.
  // The crop must not be empty, since its width is the divisor.
  const double scale = std::max(planned_px, 1.0) / motif_w;
  // The small margin keeps rounding in the division from counting as enlargement. Without
  // permission to upscale, a 600 pixel motif planned at 100 mm stays at 600 pixels and prints 50.8
  // mm wide.
  const bool limited = scale > 1.000000001 && !options.allow_upscale;
  const double factor = limited ? 1.0 : scale;
  g.target_height = std::max<std::uint32_t>(saturate_u32(std::round(motif_h * factor)), 1);
  g.target_width = std::max<std::uint32_t>(saturate_u32(std::round(motif_w * factor)), 1);
  g.width_mm = limited ? g.target_width / 300.0 * 25.4 : planned;
  g.height_mm = g.target_height / 300.0 * 25.4;
  const double height_mm = g.height_mm;

  const double tol = kFitToleranceMm;
  if (g.width_mm > area.width + tol || height_mm > area.height + tol) {
    return invalid("plannedWidthMm", fmt::format("Motiv ({:.0f} x {:.0f} mm) ist größer als die Druckfläche ({} x {} mm)",
                                                 g.width_mm, height_mm, area_text(area.width),
                                                 area_text(area.height)));
  }
  // Shifting a centred motif uses up the margin on one side, so the offset counts twice: 280 mm
  // moved by 10 mm just fits an area of 300 mm.
  if (g.width_mm + 2.0 * std::fabs(options.offset_center_mm) > area.width + tol) {
    return invalid("offsetCenterMm", "Motiv ragt seitlich aus der Druckfläche");
  }
  if (height_mm + options.offset_top_mm > area.height + tol) {
    return invalid("offsetTopMm", "Motiv ragt unten aus der Druckfläche");
  }

  if (options.mode == ExportArea::Trimmed) {
    g.canvas_width = g.target_width;
    g.canvas_height = g.target_height;
  } else {
    g.canvas_width = saturate_u32(mm_to_px(area.width));
    g.canvas_height = saturate_u32(mm_to_px(area.height));
    // Signed arithmetic, since the shift may point left. With a canvas of 3543 and a motif of 1181
    // pixels the centre position is 1181; 10 mm to the right adds 118.
    const std::int64_t ox = (static_cast<std::int64_t>(g.canvas_width) - g.target_width) / 2 +
                            saturate_i64(mm_to_px(options.offset_center_mm));
    // The millimetre tests allow one pixel of tolerance, the canvas none: a motif of 3544 pixels
    // on 3543 passes above and is refused here.
    if (ox < 0 || ox + static_cast<std::int64_t>(g.target_width) > g.canvas_width) {
      return invalid("offsetCenterMm", "Motiv ragt seitlich aus der Druckfläche");
    }
    const std::int64_t oy = saturate_i64(mm_to_px(options.offset_top_mm));
    if (oy < 0 || static_cast<std::int64_t>(g.target_height) + oy > g.canvas_height) {
      return invalid("offsetTopMm", "Motiv ragt unten aus der Druckfläche");
    }
    g.offset_x = static_cast<std::uint32_t>(ox);
    g.offset_y = static_cast<std::uint32_t>(oy);
  }
  // Checked here, before any pixel buffer of that size exists.
  if (std::uint64_t{g.canvas_width} * g.canvas_height > kMaxCanvasPixels ||
      std::uint64_t{g.target_width} * g.target_height > kMaxCanvasPixels) {
    return tl::unexpected(PrintError{PrintError::Encode{"Leinwand zu groß"}});
  }
  return g;
}

}  // namespace veltro
