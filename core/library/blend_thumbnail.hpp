#pragma once

// The small picture Blender stores in its .blend files (the "TEST" block),
// read without knowing anything else of the format.

#include <optional>
#include <string_view>

#include "printcheck/decode.hpp"

namespace veltro::library {

inline constexpr std::size_t kBlendMaxHeaders = 4000;
inline constexpr std::uint32_t kBlendMaxEdge = 4096;
// A gzip-compressed file is examined in its first 256 MiB once inflated.
inline constexpr std::size_t kBlendMaxInflated = 268'435'456;

// The thumbnail upright as RGBA, or none when the bytes carry no usable one.
std::optional<RgbaImage> blend_preview(std::string_view bytes);

}  // namespace veltro::library
