#pragma once

// The answer of the print export: handles of the written files, the written
// image's size, resolution and colour profile, and its check report.

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalog.hpp"
#include "files/handles.hpp"
#include "printcheck/report.hpp"

namespace veltro {

struct PrintExportResult {
  FileHandleInfo output;
  std::optional<FileHandleInfo> placement_json;
  // Why no sidecar was written although one was asked for (German).
  std::optional<std::string> placement_note;
  std::uint32_t width_px = 0, height_px = 0, dpi = 300;
  ColorProfile color_profile = ColorProfile::AdobeRgb;
  PrintReport report;
};

// {"output","placementJson","placementNote","widthPx","heightPx","dpi","colorProfile","report"}.
std::string print_export_result_json(const PrintExportResult& result);

}  // namespace veltro
