#pragma once

// The print-readiness rules: an image judged against a print profile, an
// optional garment colour, a technique and a planned width.

#include <optional>
#include <string>

#include "catalog/catalog.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/garment.hpp"
#include "printcheck/meta.hpp"
#include "printcheck/report.hpp"
#include "printcheck/scan.hpp"

namespace veltro {

inline constexpr std::string_view kPrintEngineVersion = "1.0.0";

struct AnalyzeOptions {
  std::optional<double> planned_width_mm;
  PrintProfile profile;
  std::optional<GarmentColor> garment;
  PrintTechnique technique = PrintTechnique::Dtg;
  bool check_edges = true;
};

struct AnalyzeResult {
  PrintReport report;
  PixelStats stats;  // all zero without pixels
};

// Never fails; only `analyzedAt` reads the clock.
AnalyzeResult analyze_print_image(const std::string& name, const RgbaImage* pixels, const ImageHeader& header,
                                  const AnalyzeOptions& options);

// round(v × 10^d) ÷ 10^d, halves away from zero.
double round_to(double v, int decimals);

}  // namespace veltro
