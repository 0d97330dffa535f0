#pragma once

// SVG drawings rendered to a small picture with librsvg.

#include <filesystem>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "printcheck/decode.hpp"

namespace veltro::library {

inline constexpr std::uint64_t kMaxSvgBytes = 33'554'432;
inline constexpr double kSvgPreviewEdge = 512.0;
inline constexpr double kSvgMaxScale = 4.0;

struct SvgOutputSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  float scale = 1.0F;
  bool operator==(const SvgOutputSize&) const = default;
};

// The longer side becomes 512 pixels, but the drawing grows at most fourfold;
// sides below 1 count as 1.
SvgOutputSize svg_output_size(double width, double height);

// Premultiplied colour to straight alpha, rounding as (c × 255 + a / 2) / a.
void unpremultiply_rgba(std::vector<std::uint8_t>& rgba);

// The drawing as RGBA. Linked outside files are not loaded (embedded data URLs
// are drawn); `fonts` are made known to the process's font configuration
// before rendering.
tl::expected<RgbaImage, LibraryError> svg_preview(const std::filesystem::path& path,
                                                  const std::vector<std::filesystem::path>& fonts);

}  // namespace veltro::library
