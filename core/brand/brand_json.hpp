#pragma once

// The brand as the front end receives it: every key in declared order, an
// absent providerColorName as null.

#include <vector>

#include "brand/brand_file.hpp"
#include "json/writer.hpp"

namespace veltro::brand {

// The next member "collections" of an open object: [{id, name, hex}, ...].
void serialize_collections(const std::vector<library::Collection>& collections, json::Writer& w);
void write_garment_color(json::Writer& w, const GarmentColor& color);
void write_brand(json::Writer& w, const Brand& brand);

}  // namespace veltro::brand
