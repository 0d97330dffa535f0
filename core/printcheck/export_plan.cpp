/*
 * Answers whether and how a source can be exported, without keeping any state. The checks return
 * the first problem as a PrintError; export_refusal reduces it to a field and a reason, and
 * export_plan_json writes either the geometry or that refusal under one fixed set of keys.
 */
#include "printcheck/export_plan.hpp"

#include <variant>

#include "json/writer.hpp"

namespace veltro {

tl::expected<void, PrintError> check_export_fixes(const PrintExportOptions& options,
                                                  const std::optional<GarmentColor>& garment) {
  // The garment matters to the blend alone; with another fix a missing or unreadable colour
  // passes.
  if (options.fixes.semi_transparency != SemiTransparencyFix::BlendWithGarment) return {};
  if (!garment) {
    return tl::unexpected(PrintError{
        InvalidInput{"garmentColorId", "Für „mit Textilfarbe verrechnen“ wird eine Textilfarbe benötigt"}});
  }
  if (!parse_hex_colour(garment->textile_hex)) {
    return tl::unexpected(PrintError{InvalidInput{"garmentColorId", "Textilfarbe ist kein gültiger Hex-Wert"}});
  }
  return {};
}

tl::expected<void, PrintError> check_source_version(const std::optional<ImageFileVersion>& checked,
                                                    const ImageFileVersion& now) {
  if (!checked || *checked == now) return {};
  return tl::unexpected(PrintError{InvalidInput{"handleId", std::string(kSourceChangedReason)}});
}

tl::expected<ExportGeometry, PrintError> plan_source_export(bool decoded, const PixelBox& box,
                                                            const PrintExportOptions& options, const SizeMm& area) {
  // Tested before the box, so a picture that could not be decoded gets its own reason whatever box
  // comes with it.
  if (!decoded) return tl::unexpected(PrintError{PrintError::Decode{"Dieses Bild kann nicht exportiert werden"}});
  // A box marked present can still have an empty side, which leaves nothing to scale.
  if (!box.present || box.width() == 0 || box.height() == 0) {
    return tl::unexpected(PrintError{InvalidInput{"handleId", "Das Bild enthält kein sichtbares Motiv"}});
  }
  return plan_export_geometry(box, options, area);
}

PixelBox export_motif_box(const RgbaImage& pixels, const AlphaRules& rules) {
  const ScanThresholds t = scan_thresholds(rules);
  // One band over all rows finds the box the scan's bands merge into.
  return count_alpha_band(pixels, RowBand{0, pixels.height}, t.semi_min, t.semi_max).visible_box;
}

std::optional<ExportRefusal> export_refusal(const PrintError& error) {
  if (const auto* e = std::get_if<InvalidInput>(&error.v)) return ExportRefusal{e->field, e->reason};
  if (const auto* e = std::get_if<PrintError::Decode>(&error.v)) return ExportRefusal{std::nullopt, e->message};
  if (const auto* e = std::get_if<PrintError::Encode>(&error.v)) return ExportRefusal{std::nullopt, e->message};
  // Cancellation and I/O errors, for instance, end up here: they are failures of a run, not
  // answers to a request.
  return std::nullopt;
}

std::string export_plan_json(const ExportPlan& plan) {
  json::Writer w;
  w.begin_object();
  if (plan) {
    const ExportGeometry& g = *plan;
    w.member("widthMm", g.width_mm).member("heightMm", g.height_mm);
    w.member("widthPx", g.target_width).member("heightPx", g.target_height);
    w.member("fileWidthPx", g.canvas_width).member("fileHeightPx", g.canvas_height);
  } else {
    // The same six keys as in the branch above; a key added there belongs here too, so that
    // readers find one shape.
    for (const char* key : {"widthMm", "heightMm", "widthPx", "heightPx", "fileWidthPx", "fileHeightPx"}) {
      w.key(key).null();
    }
  }
  w.key("refusal");
  if (!plan) {
    w.begin_object().key("field");
    // The field is written as null and not left out when the refusal concerns the whole source.
    if (plan.error().field) {
      w.string(*plan.error().field);
    } else {
      w.null();
    }
    w.member("reason", plan.error().reason).end_object();
  } else {
    w.null();
  }
  w.end_object();
  return w.take();
}

}  // namespace veltro
