/*
 * Writes catalog print profiles as JSON by streaming straight into a json::Writer, with no tree in
 * between. print_profiles_json opens the array and calls serialize_print_profile once per profile
 * on the same writer, so output order is call order. Enum values go out through catalog_name,
 * sizes and the export colour profile through helpers that the print report uses or declares.
 */
#include "printcheck/profiles_json.hpp"

#include "printcheck/geometry.hpp"
#include "printcheck/report.hpp"

namespace veltro {

namespace {

// Works for an enum type with a catalog_name overload; an empty vector gives an empty array.
template <class E>
void write_names(json::Writer& w, const std::vector<E>& values) {
  w.begin_array();
  for (E v : values) w.string(catalog_name(v));
  w.end_array();
}

void optional_number(json::Writer& w, const std::optional<double>& v) {
  if (v) {
    w.number(*v);
  } else {
    w.null();
  }
}

}  // namespace

// Adds one complete object at the writer's current position and leaves the writer open for the
// caller. The begin and end calls have to stay balanced across the if/else blocks, and a renamed
// or moved key changes the JSON that readers get.
void serialize_print_profile(const PrintProfile& p, json::Writer& w) {
  w.begin_object();
  w.member("id", p.id);
  w.member("provider", catalog_name(p.provider));
  w.key("product")
      .begin_object()
      .member("id", catalog_name(p.product.id))
      .member("providerProductId", p.product.provider_product_id)
      .member("label", p.product.label)
      .end_object();
  w.member("placement", catalog_name(p.placement));
  w.key("techniques");
  write_names(w, p.techniques);
  w.member("title", p.title);
  w.key("printAreaMm");
  serialize_size(p.print_area_mm.width, p.print_area_mm.height, w);
  w.key("safeAreaMm");
  // Null keeps a profile without a safe area apart from one whose safe area has size 0.
  if (p.safe_area_mm) {
    serialize_size(p.safe_area_mm->width, p.safe_area_mm->height, w);
  } else {
    w.null();
  }
  w.key("topMarginHintMm");
  optional_number(w, p.top_margin_hint_mm);
  w.key("widthPresets").begin_array();
  for (const PrintWidthPreset& preset : p.width_presets) {
    w.begin_object().member("id", preset.id).member("label", preset.label).member("widthMm", preset.width_mm);
    // The key is written on its own because the value may be null.
    w.key("maxWidthMm");
    optional_number(w, preset.max_width_mm);
    w.end_object();
  }
  w.end_array();
  w.member("defaultWidthMm", p.default_width_mm);
  w.member("targetDpi", p.target_dpi);
  w.member("errorBelowDpi", p.error_below_dpi);
  w.member("minPxPerSide", p.min_px_per_side);
  w.member("maxPxPerSide", p.max_px_per_side);
  w.member("warnFileBytes", p.warn_file_bytes);
  w.member("maxFileBytes", p.max_file_bytes);
  w.key("acceptedUploadFormats");
  write_names(w, p.accepted_upload_formats);
  w.key("color").begin_object();
  // This helper writes key and value together, so no w.key comes first, unlike for the array
  // below.
  serialize_export_color_profile("exportProfile", p.color.export_profile, w);
  w.key("acceptedProfiles");
  write_names(w, p.color.accepted_profiles);
  w.end_object();
  w.key("alpha")
      .begin_object()
      .member("semiMin", p.alpha.semi_min)
      .member("semiMax", p.alpha.semi_max)
      .member("ghostMax", p.alpha.ghost_max)
      .member("edgeRadiusPx", p.alpha.edge_radius_px)
      .member("warnShare", p.alpha.warn_share)
      .member("errorShare", p.alpha.error_share)
      .member("severityOnLightGarment", catalog_name(p.alpha.severity_on_light_garment))
      .member("severityForDtf", catalog_name(p.alpha.severity_for_dtf))
      .end_object();
  w.key("strokes")
      .begin_object()
      .member("warnBelowPx", p.strokes.warn_below_px)
      .member("criticalBelowPx", p.strokes.critical_below_px)
      .end_object();
  w.key("source").begin_object().key("urls").begin_array();
  for (const std::string& url : p.source.urls) w.string(url);
  // The chain closes the urls array but not the source object, which ends after checkedAt.
  w.end_array().key("checkedAt");
  if (p.source.checked_at) {
    w.string(*p.source.checked_at);
  } else {
    w.null();
  }
  w.end_object();
  w.member("assumption", p.assumption);
  w.end_object();
}

std::string print_profiles_json(const std::vector<PrintProfile>& profiles) {
  json::Writer w;
  w.begin_array();
  for (const PrintProfile& p : profiles) serialize_print_profile(p, w);
  w.end_array();
  return w.take();
}

}  // namespace veltro
