// The social templates' enumerations and their fills.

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

// The tables down to kTransformNames are indexed by enumerator value when writing and cast back to
// the enum when reading, so their order must follow the enums.
constexpr std::string_view kFormatNames[] = {"post", "postTall", "story", "reelCover"};
constexpr std::string_view kFitNames[] = {"cover", "contain"};
constexpr std::string_view kAlignNames[] = {"left", "center", "right"};
constexpr std::string_view kValignNames[] = {"top", "middle", "bottom"};
constexpr std::string_view kTransformNames[] = {"none", "uppercase"};
// Position selects the branch in read_fill: 0 is solid, 1 is linearGradient and 2 is image.
// Reordering the names without the branches would read one kind's members as another's.
constexpr std::string_view kFillNames[] = {"solid", "linearGradient", "image"};

// The order in these member tables decides which index the callbacks get, and also the order of
// values in the array form.
constexpr std::string_view kStopNames[] = {"at", "color"};
constexpr std::string_view kSolidNames[] = {"color"};
constexpr std::string_view kGradientNames[] = {"angleDeg", "stops"};
constexpr std::string_view kImageNames[] = {"url", "fit"};

ReadResult<GradientStop> read_stop(Reader& rd) {
  GradientStop out;
  auto read = json::read_struct(rd, all_required("struct GradientStop", kStopNames), [&](std::size_t i) -> Status {
    if (i == 0) return assign(rd.read_f64(), out.at);
    return assign(rd.read_string(), out.color);
  });
  if (!read) return read_fail(read.error());
  return out;
}

}  // namespace

// Each of these name lookups indexes its table directly and needs a declared enumerator.
std::string_view social_format_name(SocialFormat format) { return kFormatNames[static_cast<std::size_t>(format)]; }
std::string_view image_fit_name(ImageFit fit) { return kFitNames[static_cast<std::size_t>(fit)]; }
std::string_view text_align_name(TextAlign align) { return kAlignNames[static_cast<std::size_t>(align)]; }
std::string_view text_valign_name(TextValign valign) { return kValignNames[static_cast<std::size_t>(valign)]; }
std::string_view text_transform_name(TextTransform transform) {
  return kTransformNames[static_cast<std::size_t>(transform)];
}

// Takes plain text instead of a reader. The match is exact: "postTall" gives index 1, while
// "posttall" matches nothing and yields the unknown-variant message with the accepted names.
tl::expected<SocialFormat, std::string> social_format_from_str(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kFormatNames); ++i) {
    if (kFormatNames[i] == text) return static_cast<SocialFormat>(i);
  }
  return tl::unexpected(json::unknown_variant_message(text, kFormatNames));
}

ReadResult<SocialFormat> read_social_format(Reader& rd) {
  return read_enum<SocialFormat>(rd, kFormatNames, "enum SocialFormat");
}
ReadResult<ImageFit> read_image_fit(Reader& rd) { return read_enum<ImageFit>(rd, kFitNames, "enum ImageFit"); }

ReadResult<TextAlign> read_text_align(Reader& rd) { return read_enum<TextAlign>(rd, kAlignNames, "enum TextAlign"); }
ReadResult<TextValign> read_text_valign(Reader& rd) {
  return read_enum<TextValign>(rd, kValignNames, "enum TextValign");
}
ReadResult<TextTransform> read_text_transform(Reader& rd) {
  return read_enum<TextTransform>(rd, kTransformNames, "enum TextTransform");
}

ReadResult<Fill> read_fill(Reader& rd, bool numbers) {
  Fill out;
  // With numbers set, a tag of 1 means the same as "linearGradient", in the object form and in the
  // array form.
  const TagShape tag{"internally tagged enum Fill", kFillNames, numbers};
  // In the object form the tag is looked up first and the reader then goes back to the start, so
  // {"color": "#fff", "type": "solid"} works although the tag comes last. In the array form the
  // reader already stands behind the tag, as in ["solid", "#fff"].
  auto read = read_tagged(rd, tag, [&](std::size_t variant, bool array_form) -> Status {
    if (variant == 0) {
      FillSolid solid;
      auto fields = read_variant_fields(rd, array_form, all_required("struct variant Fill::Solid", kSolidNames),
                                        [&](std::size_t) { return assign(rd.read_string(), solid.color); });
      // The move has to follow read_variant_fields, whose callback writes into solid. It also runs
      // when the fields failed, but then read carries the error and out is not returned.
      out = std::move(solid);
      return fields;
    }
    if (variant == 1) {
      FillLinearGradient gradient;
      // In the array form ["linearGradient", 90, [...]] the value after the tag is index 0, so 90
      // becomes angle_deg and the list becomes stops.
      auto fields = read_variant_fields(
          rd, array_form, all_required("struct variant Fill::LinearGradient", kGradientNames),
          [&](std::size_t i) -> Status {
            if (i == 0) return assign(rd.read_f64(), gradient.angle_deg);
            return assign(json::read_list<GradientStop>(rd, read_stop), gradient.stops);
          });
      out = std::move(gradient);
      return fields;
    }
    // No test for 2 is needed: read_tag_value returns an index below the number of names, and 0
    // and 1 have been handled.
    FillImage image;
    auto fields = read_variant_fields(rd, array_form, all_required("struct variant Fill::Image", kImageNames),
                                      [&](std::size_t i) -> Status {
                                        if (i == 0) return assign(rd.read_string(), image.url);
                                        return assign(read_image_fit(rd), image.fit);
                                      });
    out = std::move(image);
    return fields;
  });
  if (!read) return read_fail(read.error());
  return out;
}

}  // namespace veltro::brand
