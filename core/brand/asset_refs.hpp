#pragma once

// File references of the shipped brand and template files turned into
// vxasset URLs, in the generic value before the typed records are read. None
// of these fails: a value of an unexpected kind is left as it is, and the
// record reader that runs afterwards reports what is wrong.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltro::brand {

// "{prefix}/{rel}", or rel alone when the prefix is empty. Nothing is trimmed.
std::string join_asset_path(std::string_view prefix, std::string_view rel);
// The vxasset URL of a path relative to the assets folder (percent-encoded,
// leading "/" dropped, nothing else normalised).
std::string asset_url(std::string_view rel);
nlohmann::json asset_url_value(std::string_view rel);

// A layer reference of a mockup template: "../common/x" names the shared
// folder "common" beside the template's folder; anything else is joined.
std::string resolve_layer_path(std::string_view prefix, std::string_view reference);

// Removes `key`; a string there comes back under `new_key` as its URL.
void rewrite_asset_url_field(nlohmann::json& value, std::string_view key, std::string_view new_key,
                             std::string_view prefix);
// An image fill's "url" string becomes its URL; other fills stay.
void rewrite_image_fill_url(nlohmann::json& value, std::string_view prefix);

void rewrite_brand_refs(nlohmann::json& brand);
void rewrite_mockup_refs(nlohmann::json& tmpl, std::string_view prefix);
void rewrite_social_refs(nlohmann::json& tmpl, std::string_view prefix);

}  // namespace veltro::brand
