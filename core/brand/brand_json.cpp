/*
 * Writes a Brand as one JSON object through the caller's writer. write_brand opens the object,
 * emits its five lists one after another and closes it, lending the writer to
 * serialize_collections and write_garment_color on the way. The order of the calls is the order of
 * the keys, so moving a block changes the output, and each begin needs its matching end.
 */
#include "brand/brand_json.hpp"

#include "json/optional_text.hpp"

namespace veltro::brand {

void serialize_collections(const std::vector<library::Collection>& collections, json::Writer& w) {
  w.key("collections").begin_array();
  for (const auto& c : collections) w.begin_object().member("id", c.id).member("name", c.name).member("hex", c.hex).end_object();
  w.end_array();
}

void write_garment_color(json::Writer& w, const GarmentColor& g) {
  w.begin_object().member("id", g.id).member("name", g.name).member("hex", g.hex).member("textileHex", g.textile_hex);
  // The helper takes the writer itself, so the chain is split here; the member still lands between
  // textileHex and heather.
  json::write_optional_member(w, "providerColorName", g.provider_color_name);
  w.member("heather", g.heather).member("underbase", g.underbase).member("textOnGarment", g.text_on_garment).end_object();
}

void write_brand(json::Writer& w, const Brand& brand) {
  w.begin_object();
  serialize_collections(brand.collections, w);
  w.key("garmentColors").begin_array();
  for (const auto& g : brand.garment_colors) write_garment_color(w, g);
  w.end_array();
  w.key("palettes").begin_array();
  for (const auto& p : brand.palettes) {
    // The chain stops with the colors array open; the loop fills it, and the line after it closes
    // first the array, then the palette.
    w.begin_object().member("id", p.id).member("name", p.name).key("colors").begin_array();
    for (const auto& c : p.colors) w.begin_object().member("name", c.name).member("hex", c.hex).end_object();
    w.end_array().end_object();
  }
  w.end_array();
  w.key("fonts").begin_array();
  for (const auto& f : brand.fonts) {
    w.begin_object()
        .member("family", f.family)
        .member("usage", font_usage_name(f.usage))
        .member("license", font_license_name(f.license))
        .key("files")
        .begin_array();
    for (const auto& file : f.files) {
      w.begin_object()
          .member("url", file.url)
          .member("weight", file.weight)
          .member("style", font_style_name(file.style))
          .end_object();
    }
    w.end_array().end_object();
  }
  w.end_array();
  w.key("logos").begin_array();
  for (const auto& l : brand.logos) {
    w.begin_object().member("id", l.id).member("variant", logo_variant_name(l.variant)).member("url", l.url).end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace veltro::brand
