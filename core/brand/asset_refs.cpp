/*
 * Rewrites file references inside parsed JSON, in place, so that relative paths become vxasset
 * URLs. The brand, mockup and social entry points walk down to the fields that hold a path,
 * checking the kind of each value before going deeper, and the helpers join the path with the
 * template's prefix and encode it. A second pass over the same value would join and encode layer
 * and fill URLs again.
 */
#include "brand/asset_refs.hpp"

#include "files/handles.hpp"
#include "platform/platform.hpp"

namespace veltro::brand {

std::string join_asset_path(std::string_view prefix, std::string_view rel) {
  if (prefix.empty()) return std::string(rel);
  std::string out(prefix);
  out += '/';
  out += rel;
  return out;
}

std::string asset_url(std::string_view rel) { return platform::scheme_url_base("vxasset") + percent_encode_path(rel); }

nlohmann::json asset_url_value(std::string_view rel) { return nlohmann::json(asset_url(rel)); }

// Only one leading "../common/" is resolved. With the prefix "mockups/tee", "../common/shade.png"
// becomes "mockups/common/shade.png" and "front.png" becomes "mockups/tee/front.png"; with the
// prefix "tee", which has no parent, the first becomes "common/shade.png".
std::string resolve_layer_path(std::string_view prefix, std::string_view reference) {
  constexpr std::string_view kCommon = "../common/";
  if (!reference.starts_with(kCommon)) return join_asset_path(prefix, reference);
  const std::string_view rest = reference.substr(kCommon.size());
  const std::size_t slash = prefix.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? std::string_view() : prefix.substr(0, slash);
  std::string out = parent.empty() ? std::string("common") : std::string(parent) + "/common";
  out += '/';
  out += rest;
  return out;
}

void rewrite_asset_url_field(nlohmann::json& value, std::string_view key, std::string_view new_key,
                             std::string_view prefix) {
  if (!value.is_object()) return;
  auto found = value.find(key);
  if (found == value.end()) return;
  // Taken out before the erase, which destroys the element and invalidates the iterator. A value
  // that is not a string is dropped with its key, and a string replaces whatever new_key already
  // held.
  nlohmann::json removed = std::move(*found);
  value.erase(found);
  if (removed.is_string()) {
    value[std::string(new_key)] = asset_url(join_asset_path(prefix, removed.get_ref<const std::string&>()));
  }
}

void rewrite_image_fill_url(nlohmann::json& value, std::string_view prefix) {
  if (!value.is_object()) return;
  auto type = value.find("type");
  if (type == value.end() || !type->is_string() || type->get_ref<const std::string&>() != "image") return;
  auto url = value.find("url");
  if (url == value.end() || !url->is_string()) return;
  *url = asset_url_value(join_asset_path(prefix, url->get_ref<const std::string&>()));
}

void rewrite_brand_refs(nlohmann::json& brand) {
  if (!brand.is_object()) return;
  if (auto fonts = brand.find("fonts"); fonts != brand.end() && fonts->is_array()) {
    for (auto& font : *fonts) {
      if (!font.is_object()) continue;
      auto files = font.find("files");
      if (files == font.end() || !files->is_array()) continue;
      // Brand paths already start at the assets folder, so the prefix is empty; "url" is the key
      // read_font_file looks for.
      for (auto& file : *files) rewrite_asset_url_field(file, "file", "url", "");
    }
  }
  if (auto logos = brand.find("logos"); logos != brand.end() && logos->is_array()) {
    for (auto& logo : *logos) rewrite_asset_url_field(logo, "file", "url", "");
  }
}

void rewrite_mockup_refs(nlohmann::json& tmpl, std::string_view prefix) {
  if (!tmpl.is_object()) return;
  auto variants = tmpl.find("variants");
  if (variants == tmpl.end() || !variants->is_array()) return;
  for (auto& variant : *variants) {
    if (!variant.is_object()) continue;
    auto layers = variant.find("layers");
    if (layers == variant.end() || !layers->is_object()) continue;
    // items() hands out references, so the assignment changes the template itself.
    for (auto& [name, layer] : layers->items()) {
      (void)name;
      if (layer.is_string()) layer = asset_url(resolve_layer_path(prefix, layer.get_ref<const std::string&>()));
    }
  }
}

void rewrite_social_refs(nlohmann::json& tmpl, std::string_view prefix) {
  rewrite_asset_url_field(tmpl, "preview", "previewUrl", prefix);
  if (!tmpl.is_object()) return;
  // Handled before the layers, so a template without a layers array still gets its background
  // rewritten.
  if (auto background = tmpl.find("background"); background != tmpl.end()) rewrite_image_fill_url(*background, prefix);
  auto layers = tmpl.find("layers");
  if (layers == tmpl.end() || !layers->is_array()) return;
  for (auto& layer : *layers) {
    if (!layer.is_object()) continue;
    if (auto fill = layer.find("fill"); fill != layer.end()) rewrite_image_fill_url(*fill, prefix);
  }
}

}  // namespace veltro::brand
