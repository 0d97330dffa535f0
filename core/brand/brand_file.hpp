#pragma once

// The brand file (shared/brand/brand.json): collections, garment colours,
// palettes, fonts and logos, read from its generic value after the font and
// logo files were turned into URLs. Each record is an object (other keys
// ignored) or an array of its values in declared order; enumerations are
// their name or an object whose only key is the name with a null value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "library/model.hpp"
#include "printcheck/garment.hpp"

namespace veltro::brand {

enum class FontUsage : std::uint8_t { Display, Text, Pixel, Mono };
enum class FontLicense : std::uint8_t { Ofl11 };
enum class FontStyle : std::uint8_t { Normal, Italic };
enum class LogoVariant : std::uint8_t { Light, Dark };

std::string_view font_usage_name(FontUsage usage);
std::string_view font_license_name(FontLicense license);
std::string_view font_style_name(FontStyle style);
std::string_view logo_variant_name(LogoVariant variant);
// "light" / "dark", shared with the social logo layer.
json::ReadResult<LogoVariant> read_logo_variant(json::Reader& reader);

struct PaletteColor {
  std::string name;
  std::string hex;
  bool operator==(const PaletteColor&) const = default;
};

struct Palette {
  std::string id;
  std::string name;
  std::vector<PaletteColor> colors;
  bool operator==(const Palette&) const = default;
};

struct BrandFontFile {
  std::string url;
  std::uint32_t weight = 400;
  FontStyle style = FontStyle::Normal;
  bool operator==(const BrandFontFile&) const = default;
};

struct BrandFont {
  std::string family;
  FontUsage usage = FontUsage::Text;
  FontLicense license = FontLicense::Ofl11;
  std::vector<BrandFontFile> files;
  bool operator==(const BrandFont&) const = default;
};

struct BrandLogo {
  std::string id;
  LogoVariant variant = LogoVariant::Light;
  std::string url;
  bool operator==(const BrandLogo&) const = default;
};

struct Brand {
  std::vector<library::Collection> collections;
  std::vector<GarmentColor> garment_colors;
  std::vector<Palette> palettes;
  std::vector<BrandFont> fonts;
  std::vector<BrandLogo> logos;
  bool operator==(const Brand&) const = default;
};

json::ReadResult<Brand> read_brand(json::Reader& reader);

}  // namespace veltro::brand
