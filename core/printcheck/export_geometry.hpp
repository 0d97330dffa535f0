#pragma once

// The print plan of an export at 300 dpi: how large the motif is printed,
// where it sits on the canvas and whether it fits the print area.

#include <cstdint>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "printcheck/export_request.hpp"
#include "printcheck/scan.hpp"

namespace veltro {

inline constexpr std::uint32_t kExportDpi = 300;
// One pixel at 300 dpi, in millimetres.
inline constexpr double kFitToleranceMm = 25.4 / 300.0;
// The written canvas is held whole in memory, like a decoded image: the same
// pixel limit bounds it before anything is allocated.
inline constexpr std::uint64_t kMaxCanvasPixels = 120'000'000;

struct ExportGeometry {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // crop box in the source, exclusive maxima
  double width_mm = 0.0, height_mm = 0.0;  // the printed motif
  double offset_top_mm = 0.0, offset_center_mm = 0.0;
  std::uint32_t target_width = 0, target_height = 0;
  std::uint32_t canvas_width = 0, canvas_height = 0;
  std::uint32_t offset_x = 0, offset_y = 0;
  bool operator==(const ExportGeometry&) const = default;
};

// Doubles to integer widths, saturating: NaN gives 0, values beyond the
// range give its end.
std::uint32_t saturate_u32(double v);
std::int64_t saturate_i64(double v);
// round(mm ÷ 25.4 × 300), halves away from zero, as a double.
double mm_to_px(double mm);

// The option checks (width, offsets), then the plan for the visible box
// `crop` (present) and the print area. Errors are InvalidInput with the field
// and German reason, or Encode "Leinwand zu groß".
tl::expected<ExportGeometry, PrintError> plan_export_geometry(const PixelBox& crop, const PrintExportOptions& options,
                                                              const SizeMm& area);

}  // namespace veltro
