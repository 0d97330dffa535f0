#pragma once

// Checked loading: the header, then the pixels as 8-bit RGBA with straight
// alpha, under a pixel limit, a byte budget, a cancellation token and the
// guard that turns a fault inside a decoder into an ordinary error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "printcheck/meta.hpp"

namespace veltro {

// The byte budget every caller passes (512 MiB).
inline constexpr std::uint64_t kMaxDecodeBytes = 536'870'912;

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;  // width × height × 4, R G B A, rows top to bottom
};

struct LoadedImage {
  std::string name;
  ImageHeader header;
  std::optional<RgbaImage> pixels;  // absent exactly for CMYK images
};

// Reads the header, then decodes unless the image is CMYK. The token is asked
// after the header and again after decoding.
tl::expected<LoadedImage, PrintError> load_image_checked(const std::filesystem::path& path, std::string name,
                                                         std::uint64_t max_pixels, std::uint64_t max_decode_bytes,
                                                         const CancellationToken& cancel);

// The guard load_image_checked runs its steps under: an exception escaping
// `work` is logged and becomes the decode error of a caught fault; running out
// of memory is no fault of the file and comes back as OutOfMemory.
tl::expected<LoadedImage, PrintError> guard_image_load(
    const std::function<tl::expected<LoadedImage, PrintError>()>& work);

// Decodes the file whose header is given; every limit is checked before pixel
// memory is allocated.
tl::expected<RgbaImage, PrintError> decode_image_rgba(const std::filesystem::path& path, const ImageHeader& header,
                                                      std::uint64_t max_pixels, std::uint64_t max_decode_bytes);

// decode_image_rgba for a caller that needs no more than `min_width` ×
// `min_height`: formats that can shrink while decoding (JPEG) may return a
// smaller picture that still has at least those sides.
tl::expected<RgbaImage, PrintError> decode_image_rgba_at_least(const std::filesystem::path& path,
                                                               const ImageHeader& header, std::uint64_t max_pixels,
                                                               std::uint64_t max_decode_bytes, std::uint32_t min_width,
                                                               std::uint32_t min_height);

// The format decoders behind decode_image_rgba. `max_alloc` bounds what the
// decoder itself may allocate beside the output.
tl::expected<RgbaImage, PrintError> decode_png_rgba(const std::filesystem::path& path, const ImageHeader& header);
tl::expected<RgbaImage, PrintError> decode_jpeg_rgba(const std::filesystem::path& path, const ImageHeader& header,
                                                     std::uint64_t max_alloc);
// A JPEG decoded at 1/2, 1/4 or 1/8 of its size where the result still has
// at least the given sides; the full size otherwise.
tl::expected<RgbaImage, PrintError> decode_jpeg_rgba_reduced(const std::filesystem::path& path,
                                                             const ImageHeader& header, std::uint64_t max_alloc,
                                                             std::uint32_t min_width, std::uint32_t min_height);
tl::expected<RgbaImage, PrintError> decode_tiff_rgba(const std::filesystem::path& path, const ImageHeader& header,
                                                     std::uint64_t max_alloc);
tl::expected<RgbaImage, PrintError> decode_webp_rgba(const std::filesystem::path& path, const ImageHeader& header,
                                                     std::uint64_t max_alloc);

// Progressive JPEG files with more scans than this are refused: each scan
// makes the decoder walk the whole coefficient buffer again.
inline constexpr int kMaxJpegScans = 500;

}  // namespace veltro
