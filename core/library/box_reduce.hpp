#pragma once

// Shrinking a picture by area averaging: each target pixel is the mean of the
// source pixels it covers, weighted by how much of each it covers.

#include "printcheck/decode.hpp"

namespace veltro::library {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The size that fits `edge` × `edge` with the same proportions (each side
// rounded, at least 1); a picture within the box keeps its size.
PixelSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t edge);

// `source` reduced to `target`, which must be no larger in either side.
RgbaImage box_reduce(const RgbaImage& source, PixelSize target);

}  // namespace veltro::library
