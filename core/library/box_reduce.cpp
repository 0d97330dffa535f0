/*
 * Shrinks RGBA pictures in two passes, one per axis. For each axis a table is built that lists
 * which source positions a target position covers and with what weight. The first pass squeezes
 * every source row to the target width and keeps the result as floats; the second blends those
 * rows into the target rows. Bytes are rounded only at the very end, so the two passes do not add
 * up rounding errors.
 */
#include "library/box_reduce.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace veltro::library {

namespace {

struct Tap {
  std::uint32_t index;
  float weight;
};

// The taps of all target positions lie in one flat vector; a span marks the run that belongs to
// one position.
struct Span {
  std::uint32_t first = 0;  // index into taps
  std::uint32_t count = 0;
};

// For each target position, the source positions it covers with their shares
// (summing to 1), computed once per axis.
void coverage(std::uint32_t source, std::uint32_t target, std::vector<Span>& spans, std::vector<Tap>& taps) {
  // Going from 5 to 2 gives a step of 2.5: target 0 takes sources 0, 1, 2 with weights 0.4, 0.4,
  // 0.2, and target 1 takes sources 2, 3, 4 with 0.2, 0.4, 0.4.
  const double step = static_cast<double>(source) / target;
  spans.resize(target);
  taps.clear();
  for (std::uint32_t t = 0; t < target; ++t) {
    const double from = t * step;
    const double to = std::min<double>((t + 1) * step, source);
    spans[t].first = static_cast<std::uint32_t>(taps.size());
    for (auto s = static_cast<std::uint32_t>(from); s < source && s < to; ++s) {
      const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
      if (covered > 0) taps.push_back({s, static_cast<float>(covered / step)});
    }
    spans[t].count = static_cast<std::uint32_t>(taps.size()) - spans[t].first;
  }
}

}  // namespace

PixelSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t edge) {
  if (width <= edge && height <= edge) return {width, height};
  // The smaller ratio wins, so the side that overshoots more lands on the edge.
  const double factor = std::min(static_cast<double>(edge) / width, static_cast<double>(edge) / height);
  auto side = [&](std::uint32_t v) {
    // For 4000 × 5 and an edge of 256 the factor is 0.064; the height 0.32 rounds to 0 and is
    // raised to 1.
    return static_cast<std::uint32_t>(std::clamp(std::round(v * factor), 1.0, static_cast<double>(edge)));
  };
  return {side(width), side(height)};
}

RgbaImage box_reduce(const RgbaImage& source, PixelSize target) {
  if (target.width == source.width && target.height == source.height) return source;
  std::vector<Span> xs, ys;
  std::vector<Tap> xtaps, ytaps;
  coverage(source.width, target.width, xs, xtaps);
  coverage(source.height, target.height, ys, ytaps);

  // Rows first: every source row shrinks to the target width.
  const std::size_t row_floats = std::size_t{target.width} * 4;
  std::vector<float> rows(row_floats * source.height);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* src = source.data.data() + std::size_t{y} * source.width * 4;
    float* dst = rows.data() + y * row_floats;
    for (std::uint32_t x = 0; x < target.width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::uint32_t k = 0; k < xs[x].count; ++k) {
        const Tap& tap = xtaps[xs[x].first + k];
        const std::uint8_t* p = src + std::size_t{tap.index} * 4;
        for (int c = 0; c < 4; ++c) acc[c] += p[c] * tap.weight;
      }
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = acc[c];
    }
  }

  RgbaImage out;
  out.width = target.width;
  out.height = target.height;
  out.data.resize(std::size_t{target.width} * target.height * 4);
  std::vector<float> acc(row_floats);
  for (std::uint32_t y = 0; y < target.height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0F);
    for (std::uint32_t k = 0; k < ys[y].count; ++k) {
      const Tap& tap = ytaps[ys[y].first + k];
      const float* row = rows.data() + std::size_t{tap.index} * row_floats;
      for (std::size_t i = 0; i < row_floats; ++i) acc[i] += row[i] * tap.weight;
    }
    // An output row has as many bytes as a buffer row has floats, so row_floats serves as the
    // stride here too.
    std::uint8_t* dst = out.data.data() + std::size_t{y} * row_floats;
    for (std::size_t i = 0; i < row_floats; ++i) {
      // Float weights may sum to just under 1; rounding turns 254.99 into 255 where a plain cast
      // would give 254.
      dst[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
    }
  }
  return out;
}

}  // namespace veltro::library
