#pragma once

// The pixel work of the colour-key cut-out on a decoded RGBA image: the key
// colour from the corners or the border, the background connected to the
// edge, and the alpha of the cut and its softened rim, written in place.

#include <cstdint>
#include <string_view>
#include <vector>

#include "jobs/cancel.hpp"
#include "printcheck/decode.hpp"

namespace veltro {

enum class ColorKeySample : std::uint8_t { Corners, Border };

// "Corners", "Border" (part of the output name's hash).
std::string_view color_key_sample_debug_name(ColorKeySample sample);

// The distance from black to white: sqrt(3 × 255²).
inline constexpr double kMaxRgbDistance = 441.6729559300637;

struct KeyColour {
  double r = 255, g = 255, b = 255;
  bool operator==(const KeyColour&) const = default;
};

// The mean colour of the sampled pixels that are not fully transparent;
// white when none counts.
KeyColour measure_key_colour(const RgbaImage& image, ColorKeySample sample);

// The largest distance that still counts as background; the tolerance is a
// percentage, clamped to 0..100.
double color_key_threshold(double tolerance);

// What a fill needed, for its callers' measurements.
struct FillStats {
  std::size_t most_pending = 0;  // the longest the list of pending seeds grew
};

// One byte per pixel, 1 for the background reached from the image's edge
// through pixels within `threshold` of the key (or fully transparent), over
// the four direct neighbours. Filled span by span, so the pending list holds
// runs rather than pixels. Empty when the token was seen triggered.
std::vector<std::uint8_t> fill_background_mask(const RgbaImage& image, const KeyColour& key, double threshold,
                                               const CancellationToken& cancel, FillStats* stats = nullptr);

// How much of the picture a cut took away: all of it (no pixel stays
// visible), none (no alpha changed) or a part.
enum class CutoutRemoved : std::uint8_t { Part, All, None };

// "part", "all", "none".
std::string_view cutout_removed_json(CutoutRemoved removed);

// Alpha 0 for the masked pixels; with a threshold above 0 the pixels beside
// the mask fade by their distance to the key. Colours stay as they are.
CutoutRemoved cut_and_soften(RgbaImage& image, const std::vector<std::uint8_t>& mask, const KeyColour& key,
                             double threshold);

}  // namespace veltro
