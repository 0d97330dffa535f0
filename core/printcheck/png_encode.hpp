#pragma once

// 8-bit RGBA pictures as PNG bytes in memory.

#include <string>

#include <tl/expected.hpp>

#include "printcheck/decode.hpp"

namespace veltro {

// The PNG file, or libpng's message when encoding fails.
tl::expected<std::string, std::string> encode_png_rgba(const RgbaImage& image);

}  // namespace veltro
