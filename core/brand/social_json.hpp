#pragma once

// Social templates as the front end receives them: "type" first in every
// fill and layer, then the variant's keys in declared order; absent grid crop
// and preview as null.

#include <vector>

#include "brand/social_template.hpp"
#include "json/writer.hpp"

namespace veltro::brand {

// The next member "format" of an open object.
void serialize_social_format_field(SocialFormat format, json::Writer& w);
void write_fill(json::Writer& w, const Fill& fill);
void write_social_layer(json::Writer& w, const SocialLayer& layer);
void write_social_template(json::Writer& w, const SocialTemplate& t);
void write_social_templates(json::Writer& w, const std::vector<SocialTemplate>& templates);

}  // namespace veltro::brand
