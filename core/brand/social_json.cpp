/*
 * Streams social templates as JSON into a caller's json::Writer; no function here returns a value
 * or reports an error. The calls nest: the list writes its templates, a template writes its
 * background and layers, and a shape layer writes its fill through the same write_fill as the
 * background. The value writers open and close their own object or array, so the writer must be at
 * a point where a value may stand, such as right after key(). serialize_social_format_field
 * differs: it adds a member to an object that is already open.
 */
#include "brand/social_json.hpp"

#include "json/optional_text.hpp"
#include "util/overloaded.hpp"

namespace veltro::brand {

void serialize_social_format_field(SocialFormat format, json::Writer& w) {
  w.member("format", social_format_name(format));
}

void write_fill(json::Writer& w, const Fill& fill) {
  w.begin_object();
  // One lambda per alternative of Fill and no catch-all, so a new alternative without a lambda
  // stops the build instead of being left out of the JSON.
  std::visit(Overloaded{
                 [&](const FillSolid& f) { w.member("type", "solid").member("color", f.color); },
                 [&](const FillLinearGradient& f) {
                   // key("stops") leaves the writer waiting for a value, which begin_array
                   // supplies; a gradient without stops still writes an empty array.
                   w.member("type", "linearGradient").member("angleDeg", f.angle_deg).key("stops").begin_array();
                   for (const auto& s : f.stops) w.begin_object().member("at", s.at).member("color", s.color).end_object();
                   w.end_array();
                 },
                 [&](const FillImage& f) {
                   w.member("type", "image").member("url", f.url).member("fit", image_fit_name(f.fit));
                 },
             },
             fill);
  w.end_object();
}

void write_social_layer(json::Writer& w, const SocialLayer& layer) {
  w.begin_object();
  std::visit(Overloaded{
                 [&](const ImageLayer& l) {
                   // The chain breaks off at key("rect") because serialize_rect takes the writer
                   // as an argument and supplies the value. The remaining members may only follow
                   // that call, or they would land where the rectangle belongs.
                   w.member("type", "image").member("id", l.id).member("slot", l.slot).key("rect");
                   serialize_rect(l.rect, w);
                   w.member("fit", image_fit_name(l.fit)).member("radiusPx", l.radius_px).member("required", l.required);
                 },
                 [&](const TextLayer& l) {
                   w.member("type", "text").member("id", l.id).member("slot", l.slot).key("rect");
                   serialize_rect(l.rect, w);
                   w.member("fontFamily", l.font_family)
                       .member("fontWeight", l.font_weight)
                       .member("sizePx", l.size_px)
                       .member("minSizePx", l.min_size_px)
                       .member("lineHeight", l.line_height)
                       .member("letterSpacingEm", l.letter_spacing_em)
                       .member("color", l.color)
                       .member("align", text_align_name(l.align))
                       .member("valign", text_valign_name(l.valign))
                       .member("transform", text_transform_name(l.transform))
                       .member("maxLines", l.max_lines)
                       .member("defaultText", l.default_text);
                 },
                 [&](const ShapeLayer& l) {
                   w.member("type", "shape").member("id", l.id).key("rect");
                   serialize_rect(l.rect, w);
                   // The fill is a nested object with a "type" of its own, so a solid shape
                   // carries two: "shape" on the layer and "solid" inside "fill".
                   w.key("fill");
                   write_fill(w, l.fill);
                   w.member("radiusPx", l.radius_px).member("opacity", l.opacity);
                 },
                 [&](const LogoLayer& l) {
                   w.member("type", "logo").member("id", l.id).key("rect");
                   serialize_rect(l.rect, w);
                   w.member("variant", logo_variant_name(l.variant));
                 },
                 [&](const GrainLayer& l) {
                   w.member("type", "grain").member("id", l.id).member("opacity", l.opacity).member("seed", l.seed);
                 },
                 [&](const ScanlinesLayer& l) {
                   w.member("type", "scanlines")
                       .member("id", l.id)
                       .member("opacity", l.opacity)
                       .member("spacingPx", l.spacing_px);
                 },
             },
             layer);
  w.end_object();
}

void write_social_template(json::Writer& w, const SocialTemplate& t) {
  w.begin_object().member("id", t.id).member("title", t.title);
  serialize_social_format_field(t.format, w);
  w.key("size");
  serialize_size(t.size.width, t.size.height, w);
  w.key("background");
  write_fill(w, t.background);
  w.key("layers").begin_array();
  // Layers go out in vector order, which is also the order in which the reader collected them.
  for (const auto& l : t.layers) write_social_layer(w, l);
  w.end_array().key("safeZones").begin_array();
  for (const auto& r : t.safe_zones) serialize_rect(r, w);
  w.end_array().key("gridCrop");
  // The key is already written, so both branches must write a value; without the null,
  // "previewUrl" would follow a key that has none.
  if (t.grid_crop) {
    serialize_rect(*t.grid_crop, w);
  } else {
    w.null();
  }
  json::write_optional_member(w, "previewUrl", t.preview_url);
  w.end_object();
}

void write_social_templates(json::Writer& w, const std::vector<SocialTemplate>& templates) {
  w.begin_array();
  for (const auto& t : templates) write_social_template(w, t);
  w.end_array();
}

}  // namespace veltro::brand
