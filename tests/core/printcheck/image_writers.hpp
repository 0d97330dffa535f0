#pragma once

// Small real image files for the print-check tests, written with the same
// libraries the readers use (or byte by byte where a test needs a fault).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veltro::test {

struct PngSpec {
  std::uint32_t width = 4, height = 3;
  int color_type = 6;  // PNG_COLOR_TYPE_*
  int bit_depth = 8;
  bool interlaced = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> phys;  // per metre
  int phys_unit = 1;                                             // 1: metre, 0: none
  std::optional<std::string> icc;                                // stored as given
  bool srgb = false;
  bool trns = false;    // palette: entry 0 transparent; grey/rgb: value 0
  bool actl = false;    // an animation control chunk before the image data
  bool corrupt_iccp = false;  // an iCCP chunk whose compressed data is garbage
  // Raw samples in the file's own layout; empty: a pattern is generated.
  std::vector<std::uint8_t> samples;
};
void write_png(const std::filesystem::path& path, const PngSpec& spec);

// A PNG whose header, CRC and all, claims `width` × `height` RGBA8 pixels
// while its data holds one row of one: a picture past the pixel limit that
// costs nothing to make.
void write_png_claiming(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

// RGBA8 pixels, w × h × 4.
void write_rgba_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h,
                    const std::vector<std::uint8_t>& rgba);

struct JpegSpec {
  std::uint32_t width = 8, height = 8;
  int components = 3;  // 1, 3 or 4 (CMYK)
  bool progressive = false;
  std::optional<std::pair<int, std::pair<int, int>>> jfif;  // unit, (x, y); none: no JFIF
  std::vector<std::pair<int, std::string>> markers;         // extra APPn segments (marker, payload)
  int quality = 90;
};
void write_jpeg(const std::filesystem::path& path, const JpegSpec& spec);

struct TiffSpec {
  std::uint32_t width = 5, height = 4;
  int photometric = 2;  // PHOTOMETRIC_*
  int spp = 3;
  int bps = 8;
  int sample_format = 1;  // SAMPLEFORMAT_*
  int extra_sample = -1;  // EXTRASAMPLE_* for the last sample, -1: none
  bool tiled = false;
  bool separate = false;
  std::uint32_t tile_side = 16;
  std::uint32_t rows_per_strip = 2;
  int compression = 1;  // COMPRESSION_*
  std::optional<std::pair<float, float>> resolution;
  int resolution_unit = 2;
  std::optional<std::string> icc;
  std::vector<std::uint8_t> samples;  // contig samples; empty: a pattern
};
void write_tiff(const std::filesystem::path& path, const TiffSpec& spec);
// A spec of that size, colour kind and sample layout, the rest as by default.
TiffSpec tiff_kind(std::uint32_t width, std::uint32_t height, int photometric, int bps, int sample_format);

// WebP of RGBA8 pixels: lossless with alpha when any alpha is below 255,
// else lossy without alpha.
void write_webp(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h,
                const std::vector<std::uint8_t>& rgba);

// An animated WebP (VP8X, ANIM, one ANMF per frame) on a canvas of w x h;
// each frame is encoded as write_webp would, at an even offset, blended,
// not disposed. The background colour is opaque white, which a reader must
// not paint.
struct WebpFrame {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t w = 1;
  std::uint32_t h = 1;
  std::vector<std::uint8_t> rgba;
};
void write_animated_webp(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h,
                         const std::vector<WebpFrame>& frames);

void write_file_bytes(const std::filesystem::path& path, const std::string& bytes);
std::string read_file_bytes(const std::filesystem::path& path);

// A small valid ICC profile made with lcms2: "srgb", "adobe", "p3", "gray",
// "cmyk"; `description` replaces the profile's description when given;
// `drop_colorants` removes the colourant tags of an RGB profile.
std::string make_icc(const std::string& kind, const std::optional<std::string>& description = std::nullopt,
                     bool drop_colorants = false);

}  // namespace veltro::test
