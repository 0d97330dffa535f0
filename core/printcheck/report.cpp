/*
 * Turns a finished PrintReport into JSON and maps its enums to the strings used there. The names
 * come from tables indexed by enum value, so each table has to follow the order of its enum in
 * report.hpp. serialize_print_report writes one object into a writer owned by the caller;
 * print_report_json runs it on a writer of its own, and serialize_report_member puts it under a
 * key. Nothing is computed here: verdict, shares and sizes go out as they stand in the struct.
 */
#include "printcheck/report.hpp"

#include <array>

namespace veltro {

// Position equals enum value: LayoutEmpty is 14 and finds "layout.empty". A new rule needs its
// name at the same position and a larger array size; a name left out would shift those behind it
// and leave an empty view at the end. The id must be a declared enumerator, as it is used directly
// as the index.
std::string_view print_rule_id_name(PrintRuleId id) {
  static constexpr std::array<std::string_view, 30> names{
      "format.unreadable",
      "format.notUploadable",
      "format.jpegNoAlpha",
      "format.animated",
      "format.interlaced",
      "format.bitDepth16",
      "format.indexed",
      "size.belowMinPixels",
      "size.aboveMaxPixels",
      "file.tooLarge",
      "resolution.tooLow",
      "resolution.belowTarget",
      "resolution.metadataMismatch",
      "resolution.upscaleNeeded",
      "layout.empty",
      "layout.exceedsPrintArea",
      "layout.exceedsSafeArea",
      "layout.touchesEdge",
      "color.cmyk",
      "color.noProfile",
      "color.unsupportedProfile",
      "color.profileDiffers",
      "color.grayscale",
      "color.nearBlack",
      "alpha.missing",
      "alpha.opaqueBackground",
      "alpha.semiTransparent",
      "alpha.ghostPixels",
      "detail.thinLines",
      "contrast.lowOnGarment",
  };
  return names[static_cast<std::size_t>(id)];
}

// The returned view points at a string literal and stays valid for the whole run, as with the
// other name functions here.
std::string_view fix_kind_name(FixKind fix) {
  static constexpr std::array<std::string_view, 4> names{"cleanGhostPixels", "semiTransparency",
                                                          "nearBlackToPureBlack", "colorProfile"};
  return names[static_cast<std::size_t>(fix)];
}

// None is a value of its own, so an image without a profile reads "none" here, not null.
std::string_view image_color_profile_name(ImageColorProfile profile) {
  static constexpr std::array<std::string_view, 7> names{"srgb", "adobeRgb", "displayP3", "gray",
                                                          "cmyk", "other",    "none"};
  return names[static_cast<std::size_t>(profile)];
}

std::string_view verdict_name(Verdict verdict) {
  static constexpr std::array<std::string_view, 3> names{"ok", "warning", "error"};
  return names[static_cast<std::size_t>(verdict)];
}

namespace {

// Region and fix are written for each finding, as null when absent, so readers can count on the
// same five keys.
void write_finding(const Finding& f, json::Writer& w) {
  w.begin_object();
  w.member("ruleId", print_rule_id_name(f.rule_id));
  w.member("severity", catalog_name(f.severity));
  w.key("params").begin_object();
  for (const auto& [name, value] : f.params) {
    w.key(name);
    // get_if returns null when the variant holds the string. With just two alternatives the
    // std::get below cannot throw; a third one would need its own branch.
    if (const double* number = std::get_if<double>(&value)) {
      w.number(*number);
    } else {
      w.string(std::get<std::string>(value));
    }
  }
  w.end_object();
  w.key("region");
  if (f.region) {
    serialize_rect(*f.region, w);
  } else {
    w.null();
  }
  w.key("fix");
  if (f.fix) {
    w.string(fix_kind_name(*f.fix));
  } else {
    w.null();
  }
  w.end_object();
}

}  // namespace

// Keys with an optional value are written first and then followed by either the value or null, so
// the set of keys is the same in every report.
void serialize_print_report(const PrintReport& r, json::Writer& w) {
  w.begin_object();
  w.member("engineVersion", r.engine_version);
  w.member("analyzedAt", r.analyzed_at);
  w.key("file")
      .begin_object()
      .member("name", r.file.name)
      .member("format", r.file.format)
      .member("widthPx", r.file.width_px)
      .member("heightPx", r.file.height_px)
      .member("bitDepth", r.file.bit_depth)
      .member("channels", r.file.channels)
      .member("interlaced", r.file.interlaced)
      .member("animated", r.file.animated)
      .member("fileBytes", r.file.file_bytes)
      .end_object();
  w.key("dpi").begin_object().member("x", r.dpi.x).member("y", r.dpi.y).member("source", r.dpi.source).end_object();
  // The color object stays open over the iccDescription branch and is closed after srgbChunk.
  w.key("color").begin_object().member("profile", image_color_profile_name(r.color.profile));
  w.key("iccDescription");
  if (r.color.icc_description) {
    w.string(*r.color.icc_description);
  } else {
    w.null();
  }
  w.member("srgbChunk", r.color.srgb_chunk).end_object();
  w.key("alpha")
      .begin_object()
      .member("present", r.alpha.present)
      .member("transparentShare", r.alpha.transparent_share)
      .member("opaqueShare", r.alpha.opaque_share)
      .member("semiShareOfVisible", r.alpha.semi_share_of_visible)
      .member("semiAreaShareOfVisible", r.alpha.semi_area_share_of_visible)
      .member("ghostPixelCount", r.alpha.ghost_pixel_count)
      .end_object();
  w.key("bounds");
  if (r.bounds) {
    serialize_rect(*r.bounds, w);
  } else {
    w.null();
  }
  w.key("marginsPx");
  if (r.margins_px) {
    w.begin_object()
        .member("top", r.margins_px->top)
        .member("right", r.margins_px->right)
        .member("bottom", r.margins_px->bottom)
        .member("left", r.margins_px->left)
        .end_object();
  } else {
    w.null();
  }
  w.key("trimmedPx");
  if (r.trimmed_px) {
    serialize_size(r.trimmed_px->width, r.trimmed_px->height, w);
  } else {
    w.null();
  }
  w.member("profileId", r.profile_id);
  w.member("technique", catalog_name(r.technique));
  w.key("garment");
  if (r.garment) {
    w.begin_object().member("colorId", r.garment->color_id).member("underbase", r.garment->underbase).end_object();
  } else {
    w.null();
  }
  // Left open like color, since targetPx and fitsSafeArea need calls of their own; the end_object
  // after them closes it.
  w.key("placement")
      .begin_object()
      .member("plannedWidthMm", r.placement.planned_width_mm)
      .member("plannedHeightMm", r.placement.planned_height_mm)
      .member("effectiveDpi", r.placement.effective_dpi)
      .member("maxWidthMmAtTargetDpi", r.placement.max_width_mm_at_target_dpi);
  w.key("targetPx");
  serialize_size(r.placement.target_px.width, r.placement.target_px.height, w);
  w.member("fitsPrintArea", r.placement.fits_print_area);
  w.key("fitsSafeArea");
  // Three states: true, false, and null for no answer.
  if (r.placement.fits_safe_area) {
    w.boolean(*r.placement.fits_safe_area);
  } else {
    w.null();
  }
  w.end_object();
  w.key("minStrokePx");
  if (r.min_stroke_px) {
    w.number(*r.min_stroke_px);
  } else {
    w.null();
  }
  w.key("findings").begin_array();
  for (const Finding& f : r.findings) write_finding(f, w);
  w.end_array();
  w.member("verdict", verdict_name(r.verdict));
  w.end_object();
}

std::string print_report_json(const PrintReport& report) {
  json::Writer w;
  serialize_print_report(report, w);
  return w.take();
}

// Writes key and value, so the writer has to stand inside an open object.
void serialize_report_member(const PrintReport& report, json::Writer& writer) {
  writer.key("report");
  serialize_print_report(report, writer);
}

void serialize_export_color_profile(std::string_view name, ColorProfile profile, json::Writer& writer) {
  writer.member(name, catalog_name(profile));
}

}  // namespace veltro
