/*
 * Reads a mockup template from JSON and turns its enumerations into their names. Each record pairs
 * a table of member names with a callback that receives a member's index in that table and fills
 * the matching field. The readers nest: read_mockup_template calls those for the print area and
 * the variants, and a variant calls the one for its layers. The first error met anywhere is passed
 * up unchanged and no partial record is returned.
 */
#include "brand/mockup_template.hpp"

#include "brand/geometry_read.hpp"
#include "brand/record_read.hpp"
#include "json/optional_text.hpp"
#include "json/read_values.hpp"
#include "json/struct_reader.hpp"

namespace veltro::brand {

namespace {

using json::assign;
using json::Reader;
using json::read_fail;
using json::ReadResult;
using Status = ReadResult<void>;

// These three tables are indexed by enumerator value and must keep the order of the enums:
// "hoodie" stands at 1 because Hoodie is 1. Reading casts the index to the enum, writing does the
// reverse, so a swap here would change both.
constexpr std::string_view kProductNames[] = {"tee", "hoodie"};
constexpr std::string_view kViewNames[] = {"front", "back"};
constexpr std::string_view kExposureNames[] = {"light", "dark"};

// The names, the flags below and the switch in read_layer_set go together by position. A new layer
// needs an entry in both arrays, a case, and a higher count in the shape.
constexpr std::string_view kLayerNames[] = {"mask", "shade", "light", "displace", "texture", "heather", "background"};
constexpr bool kLayerRequired[] = {true, true, true, false, false, false, false};

ReadResult<MockupLayerSet> read_layer_set(Reader& rd) {
  MockupLayerSet out;
  json::StructShape shape{"struct MockupLayerSet", kLayerNames, kLayerRequired, 7};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.mask);
      case 1: return assign(rd.read_string(), out.shade);
      case 2: return assign(rd.read_string(), out.light);
      case 3: return assign(json::read_optional_string(rd), out.displace);
      case 4: return assign(json::read_optional_string(rd), out.texture);
      case 5: return assign(json::read_optional_string(rd), out.heather);
      // Covers index 6, background; the callback sees indices from kLayerNames alone.
      default: return assign(json::read_optional_string(rd), out.background);
    }
  });
  if (!read) return read_fail(read.error());
  return out;
}

constexpr std::string_view kVariantNames[] = {"exposure", "layers", "colorIds"};
constexpr bool kAll3[] = {true, true, true};

ReadResult<MockupVariant> read_variant(Reader& rd) {
  MockupVariant out;
  json::StructShape shape{"struct MockupVariant", kVariantNames, kAll3, 3};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    // The text "dark" is found at index 1 of kExposureNames and becomes MockupExposure::Dark.
    if (i == 0) return assign(read_enum<MockupExposure>(rd, kExposureNames, "enum MockupExposure"), out.exposure);
    if (i == 1) return assign(read_layer_set(rd), out.layers);
    // Index 2, the ids of the colours this variant serves.
    return assign(json::read_strings(rd), out.color_ids);
  });
  if (!read) return read_fail(read.error());
  return out;
}

// Exactly four points.
ReadResult<std::array<Point, 4>> read_quad(Reader& rd) {
  // Reads by hand rather than through a list reader, because the result is a fixed array and the
  // length has to be checked.
  if (auto begun = rd.begin_array("an array of four points"); !begun) return read_fail(begun.error());
  std::array<Point, 4> out{};
  std::size_t count = 0;
  while (true) {
    auto more = rd.has_next();
    if (!more) return read_fail(more.error());
    if (!*more) break;
    // Surplus values are skipped but still counted, so out is never written past its end and the
    // error can give the true length: six values end as "invalid length 6". What is skipped need
    // not be a point.
    if (count >= out.size()) {
      if (auto skipped = rd.skip_value(); !skipped) return read_fail(skipped.error());
      ++count;
      continue;
    }
    auto point = read_point(rd);
    if (!point) return read_fail(point.error());
    out[count++] = *point;
  }
  // Catches both directions: too few, such as three points or an empty array with count 0, and too
  // many counted above.
  if (count != out.size()) {
    return read_fail(rd.error_here("invalid length " + std::to_string(count) + ", expected an array of four points"));
  }
  return out;
}

constexpr std::string_view kPrintAreaNames[] = {"quad"};
constexpr bool kAll1[] = {true};

ReadResult<MockupPrintArea> read_print_area(Reader& rd) {
  MockupPrintArea out;
  json::StructShape shape{"struct MockupPrintArea", kPrintAreaNames, kAll1, 1};
  // The index is ignored because quad is the one member of this record.
  auto read = json::read_struct(rd, shape, [&](std::size_t) { return assign(read_quad(rd), out.quad); });
  if (!read) return read_fail(read.error());
  return out;
}

// Positions match the cases in read_mockup_template, with variants, the ninth, handled by its
// default.
constexpr std::string_view kTemplateNames[] = {"id",     "title",          "product",   "view",
                                               "canvas", "printProfileId", "printArea", "displaceStrengthPx",
                                               "variants"};
constexpr bool kAll9[] = {true, true, true, true, true, true, true, true, true};

}  // namespace

// The cast is used as an array index without a range check, so the argument must be a declared
// enumerator; this holds for the two functions below as well.
std::string_view print_product_kind_name(PrintProductKind kind) { return kProductNames[static_cast<std::size_t>(kind)]; }
std::string_view mockup_view_name(MockupView view) { return kViewNames[static_cast<std::size_t>(view)]; }
std::string_view mockup_exposure_name(MockupExposure exposure) {
  return kExposureNames[static_cast<std::size_t>(exposure)];
}

ReadResult<MockupTemplate> read_mockup_template(Reader& rd) {
  MockupTemplate out;
  json::StructShape shape{"struct MockupTemplate", kTemplateNames, kAll9, 9};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.id);
      case 1: return assign(rd.read_string(), out.title);
      case 2: return assign(read_enum<PrintProductKind>(rd, kProductNames, "enum PrintProductKind"), out.product);
      case 3: return assign(read_enum<MockupView>(rd, kViewNames, "enum MockupView"), out.view);
      // The canvas goes through the shared size reader, so both width and height must be given.
      case 4: return assign(read_size(rd), out.canvas);
      case 5: return assign(rd.read_string(), out.print_profile_id);
      case 6: return assign(read_print_area(rd), out.print_area);
      case 7: return assign(rd.read_f64(), out.displace_strength_px);
      default: return assign(json::read_list<MockupVariant>(rd, read_variant), out.variants);
    }
  });
  if (!read) return read_fail(read.error());
  return out;
}

}  // namespace veltro::brand
