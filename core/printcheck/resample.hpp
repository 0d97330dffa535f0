#pragma once

// A separable Lanczos-3 resampler for straight-alpha RGBA8 images. Colour is
// weighted by alpha, so transparent pixels lend no colour to their
// neighbours. The tap weights are computed once per output column and once
// per output row; output rows are split into bands that run in parallel.

#include <cstdint>
#include <span>
#include <vector>

#include "jobs/cancel.hpp"

namespace veltro {

// The taps of one output pixel along one axis: source indices start … start +
// weights.size() − 1, the weights summing to 1.
struct ResampleTaps {
  std::uint32_t start = 0;
  std::vector<float> weights;
};

// The taps of every output index for `out` pixels from `in`; shrinking widens
// the kernel by the reduction factor, so every source pixel contributes.
std::vector<ResampleTaps> lanczos3_taps(std::uint32_t in, std::uint32_t out);

// The kernel itself: sinc(x) × sinc(x / 3) inside |x| < 3, else 0.
double lanczos3(double x);

// Resamples `src` (width × height × 4 bytes) to out_width × out_height. Runs
// over at most `bands` row bands (0: the processors of this machine). Returns
// false, with `out` unspecified, when the token was triggered meanwhile.
bool resample_lanczos3(std::span<const std::uint8_t> src, std::uint32_t width, std::uint32_t height,
                       std::uint32_t out_width, std::uint32_t out_height, std::vector<std::uint8_t>& out,
                       const CancellationToken& cancel, unsigned bands = 0);

}  // namespace veltro
