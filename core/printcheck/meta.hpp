#pragma once

// The facts of an image file that its header gives without decoding pixels:
// container, size, stored density, embedded ICC profile and sample layout.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Tiff, Webp };
enum class ColorMode : std::uint8_t { Gray, GrayAlpha, Rgb, Rgba, Cmyk, Indexed };
enum class DpiSource : std::uint8_t { PHYs, TiffTags, Jfif, Exif };

// "png", "jpeg", "tiff", "webp".
std::string_view image_format_name(ImageFormat format);
// "gray", "grayAlpha", "rgb", "rgba", "cmyk", "indexed".
std::string_view color_mode_name(ColorMode mode);
// "pHYs", "tiffTags", "jfif", "exif".
std::string_view dpi_source_name(DpiSource source);

struct HeaderDpi {
  double x = 0.0;
  double y = 0.0;
  DpiSource source = DpiSource::PHYs;
  bool operator==(const HeaderDpi&) const = default;
};

struct ImageHeader {
  ImageFormat format = ImageFormat::Png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t file_bytes = 0;
  std::optional<HeaderDpi> dpi;
  // The raw pHYs values of a PNG whose unit is the metre.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> png_pixels_per_metre;
  std::optional<std::string> icc_profile;
  bool srgb_chunk = false;
  bool interlaced = false;
  bool animated = false;
  bool has_alpha = false;
  std::uint8_t bit_depth = 8;
  ColorMode color_mode = ColorMode::Rgb;
  bool operator==(const ImageHeader&) const = default;
};

// The pixel limit every caller passes.
inline constexpr std::uint64_t kMaxImagePixels = 120'000'000;

// Sniffs the first 16 bytes and hands the file to its format reader. Refuses
// an empty size and, before any decoding, more pixels than `max_pixels`.
tl::expected<ImageHeader, PrintError> read_image_header(const std::filesystem::path& path,
                                                        std::uint64_t max_pixels);

// The format readers; each opens the file again and takes `file_bytes` as given.
tl::expected<ImageHeader, PrintError> read_png_header(const std::filesystem::path& path, std::uint64_t file_bytes);
tl::expected<ImageHeader, PrintError> read_jpeg_header(const std::filesystem::path& path, std::uint64_t file_bytes);
tl::expected<ImageHeader, PrintError> read_tiff_header(const std::filesystem::path& path, std::uint64_t file_bytes);
tl::expected<ImageHeader, PrintError> read_webp_header(const std::filesystem::path& path, std::uint64_t file_bytes);

// The marker walk of read_jpeg_header over bytes already in memory (at most
// the first 4 MiB of the file).
tl::expected<ImageHeader, PrintError> parse_jpeg_header(std::string_view bytes, std::uint64_t file_bytes);

// The density of the TIFF structure inside a JPEG's Exif segment (after
// "Exif\0\0"), in dots per inch; none on any fault.
std::optional<std::pair<double, double>> read_exif_resolution(std::string_view tiff);

// The lower-cased extension that names an unsupported file, or "unbekannt".
std::string unsupported_format_name(const std::filesystem::path& path);

}  // namespace veltro
