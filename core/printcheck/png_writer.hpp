#pragma once

// PNG encoding of RGBA8 pixels into memory: the overlay layers (nothing but
// the image) and the print files (with their ICC profile and 300 dpi).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

namespace veltro {

struct PngWriteOptions {
  std::optional<std::string> icc_profile;             // iCCP chunk
  std::optional<std::uint32_t> pixels_per_metre;      // pHYs on both axes, unit metre
  int compression_level = 6;                          // zlib level; rows are not filtered
  std::size_t reserve_bytes = 0;                      // output buffer reserved up front
};

// 8-bit RGBA, not interlaced, only the chunks asked for. The rows are
// deflated in parallel pieces that join into one zlib stream. The error is
// the encoder's message.
tl::expected<std::string, std::string> encode_rgba_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                       std::uint32_t height, const PngWriteOptions& options);

// Receives the file's bytes in order; false stops the encoding.
using PngByteSink = std::function<bool(std::string_view bytes)>;

// encode_rgba_png without holding the whole file: each chunk goes to the sink
// as soon as it is built and its piece of deflated rows is freed, so a large
// image never exists twice in compressed form. A stop by the sink answers
// an empty error text; every other error is the encoder's message.
tl::expected<void, std::string> encode_rgba_png_streamed(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                         std::uint32_t height, const PngWriteOptions& options,
                                                         const PngByteSink& sink);

}  // namespace veltro
