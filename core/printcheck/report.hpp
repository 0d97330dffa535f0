/*
 * Plain value types for one print check, together with the functions that name their enums and
 * write them as JSON. A PrintReport is built by filling its parts; std::optional marks facts that
 * may be absent and become null in the JSON. A fresh report starts at verdict Ok with no findings,
 * and the defaulted operator== compares reports member by member.
 */
#pragma once

// The print report: the facts of the image, the statistics of its pixels,
// the planned placement, the findings by rule id and the verdict.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/catalog.hpp"
#include "json/writer.hpp"
#include "printcheck/geometry.hpp"

namespace veltro {

// The values index the name table in print_rule_id_name, so the order here and there must match;
// inserting a rule in the middle shifts every later one.
enum class PrintRuleId : std::uint8_t {
  FormatUnreadable,
  FormatNotUploadable,
  FormatJpegNoAlpha,
  FormatAnimated,
  FormatInterlaced,
  FormatBitDepth16,
  FormatIndexed,
  SizeBelowMinPixels,
  SizeAboveMaxPixels,
  FileTooLarge,
  ResolutionTooLow,
  ResolutionBelowTarget,
  ResolutionMetadataMismatch,
  ResolutionUpscaleNeeded,
  LayoutEmpty,
  LayoutExceedsPrintArea,
  LayoutExceedsSafeArea,
  LayoutTouchesEdge,
  ColorCmyk,
  ColorNoProfile,
  ColorUnsupportedProfile,
  ColorProfileDiffers,
  ColorGrayscale,
  ColorNearBlack,
  AlphaMissing,
  AlphaOpaqueBackground,
  AlphaSemiTransparent,
  AlphaGhostPixels,
  DetailThinLines,
  ContrastLowOnGarment,
};
std::string_view print_rule_id_name(PrintRuleId id);

// Here too the position selects the name, in fix_kind_name.
enum class FixKind : std::uint8_t { CleanGhostPixels, SemiTransparency, NearBlackToPureBlack, ColorProfile };
std::string_view fix_kind_name(FixKind fix);

// A separate type from the catalog's ColorProfile, which serialize_export_color_profile takes.
enum class ImageColorProfile : std::uint8_t { Srgb, AdobeRgb, DisplayP3, Gray, Cmyk, Other, None };
std::string_view image_color_profile_name(ImageColorProfile profile);

enum class Verdict : std::uint8_t { Ok, Warning, Error };
std::string_view verdict_name(Verdict verdict);

using ParamValue = std::variant<double, std::string>;

// The default rule_id is simply the enumerator with value 0, so whoever builds a finding has to
// set it.
struct Finding {
  PrintRuleId rule_id = PrintRuleId::FormatUnreadable;
  RuleSeverity severity = RuleSeverity::Info;
  std::map<std::string, ParamValue> params;  // written in byte order of the keys
  std::optional<Rect> region;
  std::optional<FixKind> fix;
  // Numbers in params are compared exactly, and a NaN makes a finding unequal even to its own
  // copy.
  bool operator==(const Finding&) const = default;
};

struct ImageFileFacts {
  std::string name;
  std::string format;  // "png", "tiff", "jpeg", "webp" or "other"
  std::uint32_t width_px = 0, height_px = 0;
  std::uint8_t bit_depth = 8;
  std::string channels;
  bool interlaced = false, animated = false;
  std::uint64_t file_bytes = 0;
  bool operator==(const ImageFileFacts&) const = default;
};

struct DpiInfo {
  double x = 0.0, y = 0.0;
  std::string source = "none";
  bool operator==(const DpiInfo&) const = default;
};

struct ImageColorFacts {
  ImageColorProfile profile = ImageColorProfile::None;
  std::optional<std::string> icc_description;
  bool srgb_chunk = false;
  bool operator==(const ImageColorFacts&) const = default;
};

struct AlphaStats {
  bool present = false;
  double transparent_share = 0.0, opaque_share = 0.0, semi_share_of_visible = 0.0,
         semi_area_share_of_visible = 0.0;
  // 64 bits, because the product of two 32-bit side lengths can exceed 32 bits: 70000 x 70000 is
  // 4.9 billion pixels.
  std::uint64_t ghost_pixel_count = 0;
  bool operator==(const AlphaStats&) const = default;
};

struct MarginsPx {
  std::uint32_t top = 0, right = 0, bottom = 0, left = 0;
  bool operator==(const MarginsPx&) const = default;
};

struct GarmentFacts {
  std::string color_id;
  bool underbase = false;
  bool operator==(const GarmentFacts&) const = default;
};

struct PlacementFacts {
  double planned_width_mm = 0.0, planned_height_mm = 0.0, effective_dpi = 0.0, max_width_mm_at_target_dpi = 0.0;
  Size target_px;
  bool fits_print_area = false;
  // Empty is not the same as false: the JSON shows null for the first.
  std::optional<bool> fits_safe_area;
  bool operator==(const PlacementFacts&) const = default;
};

// Member order matches the key order of serialize_print_report; a new member has to be added there
// by hand, while operator== picks it up by itself.
struct PrintReport {
  std::string engine_version;
  // Part of the equality, so two reports on the same image are unequal when these texts differ.
  std::string analyzed_at;
  ImageFileFacts file;
  DpiInfo dpi;
  ImageColorFacts color;
  AlphaStats alpha;
  std::optional<Rect> bounds;
  std::optional<MarginsPx> margins_px;
  std::optional<Size> trimmed_px;
  std::string profile_id;
  PrintTechnique technique = PrintTechnique::Dtg;
  std::optional<GarmentFacts> garment;
  PlacementFacts placement;
  std::optional<double> min_stroke_px;
  std::vector<Finding> findings;
  Verdict verdict = Verdict::Ok;
  bool operator==(const PrintReport&) const = default;
};

// The report as one JSON object, members in the order above.
void serialize_print_report(const PrintReport& report, json::Writer& writer);
std::string print_report_json(const PrintReport& report);
// The member "report" holding the report.
void serialize_report_member(const PrintReport& report, json::Writer& writer);
// A member `name` with the export colour profile, "srgb" or "adobeRgb".
void serialize_export_color_profile(std::string_view name, ColorProfile profile, json::Writer& writer);

}  // namespace veltro
