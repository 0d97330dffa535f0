/*
 * Reads the brand record and the records nested in it from a JSON reader. Each record's read
 * function pairs a table of key names with a callback that receives a position in that table and
 * stores the value in the matching field, so table and callback must change together. Nested lists
 * hand the element's read function to read_list, which makes read_brand the root of the descent. A
 * failure at any depth is passed upwards as an error, and the partly filled record is dropped.
 */
#include "brand/brand_file.hpp"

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

// Entries stand in the enumerators' order, because font_usage_name and its siblings index these
// tables with the enum value: FontUsage::Pixel is 2 and gives "pixel".
constexpr std::string_view kUsageNames[] = {"display", "text", "pixel", "mono"};
constexpr std::string_view kLicenseNames[] = {"OFL-1.1"};
constexpr std::string_view kStyleNames[] = {"normal", "italic"};
constexpr std::string_view kVariantNames[] = {"light", "dark"};

// The order is part of the format: a record may also be an array of its values, and then ["a",
// "b", "c"] fills id, name and hex.
constexpr std::string_view kCollectionNames[] = {"id", "name", "hex"};

ReadResult<library::Collection> read_collection(Reader& rd) {
  library::Collection out;
  auto read = json::read_struct(rd, all_required("struct Collection", kCollectionNames), [&](std::size_t i) {
    return assign(rd.read_string(), i == 0 ? out.id : i == 1 ? out.name : out.hex);
  });
  if (!read) return read_fail(read.error());
  return out;
}

constexpr std::string_view kGarmentNames[] = {"id",      "name",      "hex",       "textileHex", "providerColorName",
                                              "heather", "underbase", "textOnGarment"};
// Runs parallel to kGarmentNames; the one false, at index 4, lets providerColorName be absent.
constexpr bool kGarmentRequired[] = {true, true, true, true, false, true, true, true};

ReadResult<GarmentColor> read_garment_color(Reader& rd) {
  GarmentColor out;
  // Spelled out because all_required would demand each key. The 8 is the length of both tables
  // above and has to grow with them.
  json::StructShape shape{"struct GarmentColor", kGarmentNames, kGarmentRequired, 8};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.id);
      case 1: return assign(rd.read_string(), out.name);
      case 2: return assign(rd.read_string(), out.hex);
      case 3: return assign(rd.read_string(), out.textile_hex);
      case 4: return assign(json::read_optional_string(rd), out.provider_color_name);
      case 5: return assign(rd.read_bool(), out.heather);
      case 6: return assign(rd.read_bool(), out.underbase);
      // The default stands for index 7, the last name; a ninth key would land here too unless it
      // gets its own case.
      default: return assign(rd.read_string(), out.text_on_garment);
    }
  });
  if (!read) return read_fail(read.error());
  return out;
}

constexpr std::string_view kPaletteColorNames[] = {"name", "hex"};

ReadResult<PaletteColor> read_palette_color(Reader& rd) {
  PaletteColor out;
  auto read = json::read_struct(rd, all_required("struct PaletteColor", kPaletteColorNames),
                                [&](std::size_t i) { return assign(rd.read_string(), i == 0 ? out.name : out.hex); });
  if (!read) return read_fail(read.error());
  return out;
}

constexpr std::string_view kPaletteNames[] = {"id", "name", "colors"};

ReadResult<Palette> read_palette(Reader& rd) {
  Palette out;
  auto read = json::read_struct(rd, all_required("struct Palette", kPaletteNames), [&](std::size_t i) -> Status {
    // Tested first because colors is the only field that is not a string; positions 0 and 1 share
    // the string read below.
    if (i == 2) return assign(json::read_list<PaletteColor>(rd, read_palette_color), out.colors);
    return assign(rd.read_string(), i == 0 ? out.id : out.name);
  });
  if (!read) return read_fail(read.error());
  return out;
}

constexpr std::string_view kFontFileNames[] = {"url", "weight", "style"};

ReadResult<BrandFontFile> read_font_file(Reader& rd) {
  BrandFontFile out;
  auto read = json::read_struct(rd, all_required("struct BrandFontFile", kFontFileNames), [&](std::size_t i) -> Status {
    if (i == 0) return assign(rd.read_string(), out.url);
    if (i == 1) return assign(rd.read_u32(), out.weight);
    return assign(read_enum<FontStyle>(rd, kStyleNames, "enum FontStyle"), out.style);
  });
  if (!read) return read_fail(read.error());
  return out;
}

constexpr std::string_view kFontNames[] = {"family", "usage", "license", "files"};

ReadResult<BrandFont> read_font(Reader& rd) {
  BrandFont out;
  auto read = json::read_struct(rd, all_required("struct BrandFont", kFontNames), [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.family);
      case 1: return assign(read_enum<FontUsage>(rd, kUsageNames, "enum FontUsage"), out.usage);
      case 2: return assign(read_enum<FontLicense>(rd, kLicenseNames, "enum FontLicense"), out.license);
      // read_list uses read_font_file for the elements, so an error in one file fails the font and
      // with it the whole brand.
      default: return assign(json::read_list<BrandFontFile>(rd, read_font_file), out.files);
    }
  });
  if (!read) return read_fail(read.error());
  return out;
}

constexpr std::string_view kLogoNames[] = {"id", "variant", "url"};

ReadResult<BrandLogo> read_logo(Reader& rd) {
  BrandLogo out;
  auto read = json::read_struct(rd, all_required("struct BrandLogo", kLogoNames), [&](std::size_t i) -> Status {
    // The variant sits between two strings, so it is taken out first; position 0 is then id and 2
    // is url.
    if (i == 1) return assign(read_logo_variant(rd), out.variant);
    return assign(rd.read_string(), i == 0 ? out.id : out.url);
  });
  if (!read) return read_fail(read.error());
  return out;
}

constexpr std::string_view kBrandNames[] = {"collections", "garmentColors", "palettes", "fonts", "logos"};

}  // namespace

// These lookups have no bounds check, so the argument has to be a declared enumerator; a new one
// needs its name in the table as well.
std::string_view font_usage_name(FontUsage usage) { return kUsageNames[static_cast<std::size_t>(usage)]; }
std::string_view font_license_name(FontLicense license) { return kLicenseNames[static_cast<std::size_t>(license)]; }
std::string_view font_style_name(FontStyle style) { return kStyleNames[static_cast<std::size_t>(style)]; }
std::string_view logo_variant_name(LogoVariant variant) { return kVariantNames[static_cast<std::size_t>(variant)]; }

// Uses the same table as logo_variant_name, so the names read and the names given out agree.
ReadResult<LogoVariant> read_logo_variant(Reader& reader) {
  return read_enum<LogoVariant>(reader, kVariantNames, "enum LogoVariant");
}

ReadResult<Brand> read_brand(Reader& rd) {
  Brand out;
  auto read = json::read_struct(rd, all_required("struct Brand", kBrandNames), [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(json::read_list<library::Collection>(rd, read_collection), out.collections);
      case 1: return assign(json::read_list<GarmentColor>(rd, read_garment_color), out.garment_colors);
      case 2: return assign(json::read_list<Palette>(rd, read_palette), out.palettes);
      case 3: return assign(json::read_list<BrandFont>(rd, read_font), out.fonts);
      default: return assign(json::read_list<BrandLogo>(rd, read_logo), out.logos);
    }
  });
  if (!read) return read_fail(read.error());
  return out;
}

}  // namespace veltro::brand
