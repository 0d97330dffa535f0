/*
 * Writes mockup templates as JSON, one object per template, through the caller's writer.
 * write_mockup_templates wraps the single-template writer in an array, and nested values are
 * emitted in place between a key and the matching end calls.
 */
#include "brand/mockup_json.hpp"

#include "json/optional_text.hpp"

namespace veltro::brand {

void write_mockup_template(json::Writer& w, const MockupTemplate& t) {
  w.begin_object()
      .member("id", t.id)
      .member("title", t.title)
      .member("product", print_product_kind_name(t.product))
      .member("view", mockup_view_name(t.view))
      .key("canvas");
  // Supplies the value for the canvas key left open by the chain above, so nothing may be written
  // between the two.
  serialize_size(t.canvas.width, t.canvas.height, w);
  w.member("printProfileId", t.print_profile_id).key("printArea").begin_object().key("quad").begin_array();
  for (const Point& p : t.print_area.quad) serialize_point(p, w);
  w.end_array().end_object();
  w.member("displaceStrengthPx", t.displace_strength_px).key("variants").begin_array();
  for (const MockupVariant& v : t.variants) {
    const MockupLayerSet& l = v.layers;
    w.begin_object().member("exposure", mockup_exposure_name(v.exposure)).key("layers").begin_object();
    w.member("mask", l.mask).member("shade", l.shade).member("light", l.light);
    // The last four layers may be absent and go through the helper, which keeps their keys in the
    // output.
    json::write_optional_member(w, "displace", l.displace);
    json::write_optional_member(w, "texture", l.texture);
    json::write_optional_member(w, "heather", l.heather);
    json::write_optional_member(w, "background", l.background);
    // Closes layers but not the variant, which makes colorIds a sibling of layers.
    w.end_object().key("colorIds").begin_array();
    for (const auto& id : v.color_ids) w.string(id);
    w.end_array().end_object();
  }
  w.end_array().end_object();
}

void write_mockup_templates(json::Writer& w, const std::vector<MockupTemplate>& templates) {
  w.begin_array();
  for (const auto& t : templates) write_mockup_template(w, t);
  w.end_array();
}

}  // namespace veltro::brand
