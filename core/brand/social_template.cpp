/*
 * Reads one social template by mapping each field's index in the name table to the reader for its
 * type. Layers go through read_social_layer one by one, and on failure only the error comes back,
 * not the partly filled template.
 */
#include "brand/social_template.hpp"

#include "brand/geometry_read.hpp"
#include "brand/record_read.hpp"
#include "json/optional_text.hpp"
#include "json/read_values.hpp"

namespace veltro::brand {

namespace {

using json::assign;
using json::Reader;
using json::read_fail;
using json::ReadResult;
using Status = ReadResult<void>;

constexpr std::string_view kTemplateNames[] = {"id",     "title",     "format",   "size",      "background",
                                               "layers", "safeZones", "gridCrop", "previewUrl"};
// Runs parallel to kTemplateNames: the two false entries, 7 and 8, are "gridCrop" and
// "previewUrl". A new field needs an entry in both arrays, a case below and a higher count than
// the 9 in the shape.
constexpr bool kTemplateRequired[] = {true, true, true, true, true, true, true, false, false};

}  // namespace

ReadResult<SocialTemplate> read_social_template(Reader& rd) {
  SocialTemplate out;
  json::StructShape shape{"struct SocialTemplate", kTemplateNames, kTemplateRequired, 9};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.id);
      case 1: return assign(rd.read_string(), out.title);
      case 2: return assign(read_social_format(rd), out.format);
      case 3: return assign(read_size(rd), out.size);
      case 4: return assign(read_fill(rd, false), out.background);
      case 5: return assign(json::read_list<SocialLayer>(rd, read_social_layer), out.layers);
      case 6: return assign(json::read_list<Rect>(rd, read_rect), out.safe_zones);
      case 7: return assign(read_optional_rect(rd), out.grid_crop);
      default: return assign(json::read_optional_string(rd), out.preview_url);
    }
  });
  if (!read) return read_fail(read.error());
  return out;
}

}  // namespace veltro::brand
