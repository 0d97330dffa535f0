/*
 * Defines a social template as plain values and declares the functions that name, parse and read
 * its parts. Fill and SocialLayer are variants with a fixed set of alternatives, so code that uses
 * them branches on the kind held. A Fill occurs in two places, as the template's background and
 * inside a shape layer. The structs hold their strings and lists by value, so copying a template
 * copies its whole tree.
 */
#pragma once

// One social template (social/<id>/template.json): the picture's format and
// canvas, its background fill, the layers drawn over it, the safe zones and
// the grid crop, read from its generic value after the preview and the image
// fills were turned into URLs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "brand/brand_file.hpp"
#include "json/reader.hpp"
#include "printcheck/geometry.hpp"

namespace veltro::brand {

enum class SocialFormat : std::uint8_t { Post, PostTall, Story, ReelCover };
enum class ImageFit : std::uint8_t { Cover, Contain };
enum class TextAlign : std::uint8_t { Left, Center, Right };
enum class TextValign : std::uint8_t { Top, Middle, Bottom };
enum class TextTransform : std::uint8_t { None, Uppercase };

// These five supply the texts that social_json.cpp writes for the enum members.
std::string_view social_format_name(SocialFormat format);
std::string_view image_fit_name(ImageFit fit);
std::string_view text_align_name(TextAlign align);
std::string_view text_valign_name(TextValign valign);
std::string_view text_transform_name(TextTransform transform);

// "post", "postTall", "story", "reelCover"; another text fails quoting it.
tl::expected<SocialFormat, std::string> social_format_from_str(std::string_view text);
json::ReadResult<SocialFormat> read_social_format(json::Reader& reader);

struct GradientStop {
  double at = 0.0;
  std::string color;
  // The defaulted comparison goes member by member and compares doubles exactly: a stop at 0.1 +
  // 0.2 is not equal to one at 0.3, and a NaN makes a stop unequal even to itself. The same holds
  // for every struct below that contains a double.
  bool operator==(const GradientStop&) const = default;
};

struct FillSolid {
  std::string color;
  bool operator==(const FillSolid&) const = default;
};
struct FillLinearGradient {
  double angle_deg = 0.0;
  std::vector<GradientStop> stops;
  bool operator==(const FillLinearGradient&) const = default;
};
struct FillImage {
  std::string url;
  ImageFit fit = ImageFit::Cover;
  bool operator==(const FillImage&) const = default;
};
using Fill = std::variant<FillSolid, FillLinearGradient, FillImage>;

// The initialisers of the layer structs give a layer made in code defined values. They do not fill
// in for keys missing from a document, since social_layer.cpp asks for all fields of each kind.
struct ImageLayer {
  std::string id, slot;
  Rect rect;
  ImageFit fit = ImageFit::Cover;
  double radius_px = 0.0;
  bool required = false;
  bool operator==(const ImageLayer&) const = default;
};
struct TextLayer {
  std::string id, slot;
  Rect rect;
  std::string font_family;
  std::uint32_t font_weight = 400;
  double size_px = 0.0, min_size_px = 0.0, line_height = 1.0, letter_spacing_em = 0.0;
  std::string color;
  TextAlign align = TextAlign::Left;
  TextValign valign = TextValign::Top;
  TextTransform transform = TextTransform::None;
  std::uint32_t max_lines = 1;
  std::string default_text;
  bool operator==(const TextLayer&) const = default;
};
struct ShapeLayer {
  std::string id;
  Rect rect;
  // A default-made Fill holds the first alternative, a FillSolid with an empty color.
  Fill fill;
  double radius_px = 0.0, opacity = 1.0;
  bool operator==(const ShapeLayer&) const = default;
};
struct LogoLayer {
  std::string id;
  Rect rect;
  LogoVariant variant = LogoVariant::Light;
  bool operator==(const LogoLayer&) const = default;
};
// `seed` is a double, so whole numbers are exact only up to 2^53: 9007199254740993 would be stored
// as 9007199254740992.
struct GrainLayer {
  std::string id;
  double opacity = 0.0, seed = 0.0;
  bool operator==(const GrainLayer&) const = default;
};
// Has the same layout as GrainLayer, which lets one helper read both, but stays a type of its own
// so that the variant can tell the two apart.
struct ScanlinesLayer {
  std::string id;
  double opacity = 0.0, spacing_px = 0.0;
  bool operator==(const ScanlinesLayer&) const = default;
};
using SocialLayer = std::variant<ImageLayer, TextLayer, ShapeLayer, LogoLayer, GrainLayer, ScanlinesLayer>;

struct SocialTemplate {
  std::string id;
  std::string title;
  SocialFormat format = SocialFormat::Post;
  Size size;
  Fill background;
  std::vector<SocialLayer> layers;
  std::vector<Rect> safe_zones;
  // This and preview_url are the two members a document may leave out; when empty, they are still
  // written, as null.
  std::optional<Rect> grid_crop;
  std::optional<std::string> preview_url;
  bool operator==(const SocialTemplate&) const = default;
};

// A fill; `numbers` also takes the variant's index as its "type" (shape layers).
json::ReadResult<Fill> read_fill(json::Reader& reader, bool numbers);
json::ReadResult<ImageFit> read_image_fit(json::Reader& reader);
json::ReadResult<TextAlign> read_text_align(json::Reader& reader);
json::ReadResult<TextValign> read_text_valign(json::Reader& reader);
json::ReadResult<TextTransform> read_text_transform(json::Reader& reader);
// This and read_social_template return either a complete value or an error.
json::ReadResult<SocialLayer> read_social_layer(json::Reader& reader);
json::ReadResult<SocialTemplate> read_social_template(json::Reader& reader);

}  // namespace veltro::brand
