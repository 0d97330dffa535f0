// The layers of a social template: six kinds, told apart by "type".

#include "brand/geometry_read.hpp"
#include "brand/record_read.hpp"
#include "brand/social_template.hpp"
#include "json/read_values.hpp"

namespace veltro::brand {

namespace {

using json::assign;
using json::Reader;
using json::read_fail;
using json::ReadResult;
using Status = ReadResult<void>;

// A name's position is the variant number that read_social_layer switches on: "shape" stands at 2,
// and case 2 fills a ShapeLayer. Reordering the names without the cases would read a layer into
// the wrong type.
constexpr std::string_view kLayerNames[] = {"image", "text", "shape", "logo", "grain", "scanlines"};

// The field lists pair with their readers in the same way: "rect" stands at 2 here, and case 2 of
// read_image reads a rectangle.
constexpr std::string_view kImageNames[] = {"id", "slot", "rect", "fit", "radiusPx", "required"};
// Fifteen names, indices 0 to 14. read_text has cases 0 to 13 and leaves 14, "defaultText", to its
// default branch, so a name inserted in the middle shifts every later case.
constexpr std::string_view kTextNames[] = {"id",         "slot",       "rect",  "fontFamily",      "fontWeight",
                                           "sizePx",     "minSizePx",  "lineHeight", "letterSpacingEm", "color",
                                           "align",      "valign",     "transform",  "maxLines",        "defaultText"};
constexpr std::string_view kShapeNames[] = {"id", "rect", "fill", "radiusPx", "opacity"};
constexpr std::string_view kLogoNames[] = {"id", "rect", "variant"};
constexpr std::string_view kGrainNames[] = {"id", "opacity", "seed"};
constexpr std::string_view kScanlinesNames[] = {"id", "opacity", "spacingPx"};

// Fills a layer that the caller has already placed in its variant. The callback receives a field's
// index, reads the value that belongs there and returns the Status, so a failed read reaches
// read_variant_fields; array_form is only handed on.
Status read_image(Reader& rd, bool array_form, ImageLayer& l) {
  return read_variant_fields(rd, array_form, all_required("struct variant SocialLayer::Image", kImageNames),
                             [&](std::size_t i) -> Status {
                               switch (i) {
                                 case 0: return assign(rd.read_string(), l.id);
                                 case 1: return assign(rd.read_string(), l.slot);
                                 case 2: return assign(read_rect(rd), l.rect);
                                 case 3: return assign(read_image_fit(rd), l.fit);
                                 case 4: return assign(rd.read_f64(), l.radius_px);
                                 // Stands for index 5, "required". A seventh name without a case
                                 // of its own would end up here too and be read as a bool into the
                                 // same member.
                                 default: return assign(rd.read_bool(), l.required);
                               }
                             });
}

Status read_text(Reader& rd, bool array_form, TextLayer& l) {
  return read_variant_fields(rd, array_form, all_required("struct variant SocialLayer::Text", kTextNames),
                             [&](std::size_t i) -> Status {
                               switch (i) {
                                 case 0: return assign(rd.read_string(), l.id);
                                 case 1: return assign(rd.read_string(), l.slot);
                                 case 2: return assign(read_rect(rd), l.rect);
                                 case 3: return assign(rd.read_string(), l.font_family);
                                 // The weight and the line count are read as unsigned 32-bit
                                 // integers, the sizes and spacings as doubles, matching the
                                 // members of TextLayer.
                                 case 4: return assign(rd.read_u32(), l.font_weight);
                                 case 5: return assign(rd.read_f64(), l.size_px);
                                 case 6: return assign(rd.read_f64(), l.min_size_px);
                                 case 7: return assign(rd.read_f64(), l.line_height);
                                 case 8: return assign(rd.read_f64(), l.letter_spacing_em);
                                 case 9: return assign(rd.read_string(), l.color);
                                 case 10: return assign(read_text_align(rd), l.align);
                                 case 11: return assign(read_text_valign(rd), l.valign);
                                 case 12: return assign(read_text_transform(rd), l.transform);
                                 case 13: return assign(rd.read_u32(), l.max_lines);
                                 default: return assign(rd.read_string(), l.default_text);
                               }
                             });
}

Status read_shape(Reader& rd, bool array_form, ShapeLayer& l) {
  return read_variant_fields(rd, array_form, all_required("struct variant SocialLayer::Shape", kShapeNames),
                             [&](std::size_t i) -> Status {
                               switch (i) {
                                 case 0: return assign(rd.read_string(), l.id);
                                 case 1: return assign(read_rect(rd), l.rect);
                                 // Passing true lets this fill give its "type" as an index as well
                                 // as a name; the template's background passes false.
                                 case 2: return assign(read_fill(rd, true), l.fill);
                                 case 3: return assign(rd.read_f64(), l.radius_px);
                                 default: return assign(rd.read_f64(), l.opacity);
                               }
                             });
}

Status read_logo(Reader& rd, bool array_form, LogoLayer& l) {
  return read_variant_fields(rd, array_form, all_required("struct variant SocialLayer::Logo", kLogoNames),
                             [&](std::size_t i) -> Status {
                               // Three fields need no switch: whatever is neither 0 nor 1 is index
                               // 2, "variant".
                               if (i == 0) return assign(rd.read_string(), l.id);
                               if (i == 1) return assign(read_rect(rd), l.rect);
                               return assign(read_logo_variant(rd), l.variant);
                             });
}

// Grain and scan lines share their shape: an id and two numbers.
template <class Layer>
Status read_two_numbers(Reader& rd, bool array_form, const json::StructShape& shape, Layer& l, double& first,
                        double& second) {
  // The two numbers arrive as references because their members have different names in the two
  // layer types; from Layer itself only `id` is used.
  return read_variant_fields(rd, array_form, shape, [&](std::size_t i) -> Status {
    if (i == 0) return assign(rd.read_string(), l.id);
    // Index 1 goes to `first` and index 2 to `second`. The caller must pass the members in the
    // order of its name list: for grain, "opacity" at 1 and "seed" at 2 mean g.opacity, then
    // g.seed.
    return assign(rd.read_f64(), i == 1 ? first : second);
  });
}

}  // namespace

// Reads one layer in two steps: read_tagged settles which kind it is, then the callback creates
// that alternative and lets the matching reader fill it.
ReadResult<SocialLayer> read_social_layer(Reader& rd) {
  // Starts as an empty ImageLayer, the first alternative, until a case below replaces it.
  SocialLayer out;
  const TagShape tag{"internally tagged enum SocialLayer", kLayerNames, false};
  auto read = read_tagged(rd, tag, [&](std::size_t variant, bool array_form) -> Status {
    switch (variant) {
      // emplace builds the alternative inside `out` and returns a reference to it, so the reader
      // writes straight into the result without a copy. Another emplace would end that reference's
      // life, hence one per case.
      case 0: return read_image(rd, array_form, out.emplace<ImageLayer>());
      case 1: return read_text(rd, array_form, out.emplace<TextLayer>());
      case 2: return read_shape(rd, array_form, out.emplace<ShapeLayer>());
      case 3: return read_logo(rd, array_form, out.emplace<LogoLayer>());
      case 4: {
        auto& g = out.emplace<GrainLayer>();
        return read_two_numbers(rd, array_form, all_required("struct variant SocialLayer::Grain", kGrainNames), g,
                                g.opacity, g.seed);
      }
      default: {
        auto& s = out.emplace<ScanlinesLayer>();
        return read_two_numbers(rd, array_form,
                                all_required("struct variant SocialLayer::Scanlines", kScanlinesNames), s, s.opacity,
                                s.spacing_px);
      }
    }
  });
  // A failure may leave `out` half filled; only the error is returned, so callers do not see a
  // partial layer.
  if (!read) return read_fail(read.error());
  return out;
}

}  // namespace veltro::brand
