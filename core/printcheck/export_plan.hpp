#pragma once

// What the export makes of a source before it touches a pixel: its checks of
// the options and the source, then the geometry. The export runs them and so
// does its dry run for the page, so both take and refuse the same requests.

#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "printcheck/export_geometry.hpp"
#include "printcheck/export_request.hpp"
#include "printcheck/garment.hpp"
#include "printcheck/image_file.hpp"
#include "printcheck/scan.hpp"

namespace veltro {

// The blend fix needs a readable garment colour. Checked before the source
// is read.
tl::expected<void, PrintError> check_export_fixes(const PrintExportOptions& options,
                                                  const std::optional<GarmentColor>& garment);

inline constexpr std::string_view kSourceChangedReason = "Die Datei hat sich seit der Prüfung geändert – bitte neu prüfen";

// The source must still be the version its check measured, or the written
// file would not be the one the report describes. Never checked: nothing to
// compare. Refused as invalid input of field handleId.
tl::expected<void, PrintError> check_source_version(const std::optional<ImageFileVersion>& checked,
                                                    const ImageFileVersion& now);

// A decoded source (a CMYK picture is not) with a visible motif `box`, then
// plan_export_geometry for it.
tl::expected<ExportGeometry, PrintError> plan_source_export(bool decoded, const PixelBox& box,
                                                            const PrintExportOptions& options, const SizeMm& area);

// The visible motif's box as the export's first analysis finds it.
PixelBox export_motif_box(const RgbaImage& pixels, const AlphaRules& rules);

// Why the export refuses a request: the field it names (none for the source
// as a whole) and the German reason.
struct ExportRefusal {
  std::optional<std::string> field;
  std::string reason;
  bool operator==(const ExportRefusal&) const = default;
};
// The refusal an error of the checks above stands for; none for an error
// they never give.
std::optional<ExportRefusal> export_refusal(const PrintError& error);

// The dry run's answer: the geometry the export would print with, or its refusal.
using ExportPlan = tl::expected<ExportGeometry, ExportRefusal>;

// {"widthMm","heightMm","widthPx","heightPx","fileWidthPx","fileHeightPx","refusal"}:
// the printed motif in mm and pixels and the written file's pixels, all null
// when refused; "refusal" null or {"field" (text or null), "reason"}.
std::string export_plan_json(const ExportPlan& plan);

}  // namespace veltro
