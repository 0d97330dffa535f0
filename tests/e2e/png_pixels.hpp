#pragma once

// Screenshots decoded for tests that look at what the window shows, and
// pictures written for tests to hand to the window.

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace veltro::e2e {

struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> px;

  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &px[(std::size_t{y} * width + x) * 4]; }
};

// Empty on bytes that are no PNG.
inline Rgba decode_png(const std::string& png) {
  Rgba out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.px.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr)) return {};
  out.width = image.width;
  out.height = image.height;
  return out;
}

// 8-bit pixels in the simplified API's `format` (PNG_FORMAT_RGB, _RGBA) as a
// PNG file; false when libpng refuses.
inline bool write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      std::uint32_t format, const std::vector<std::uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// A w × h picture in one colour.
inline Rgba plain_picture(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Rgba out{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < out.px.size(); i += 4) {
    out.px[i] = r;
    out.px[i + 1] = g;
    out.px[i + 2] = b;
    out.px[i + 3] = 255;
  }
  return out;
}

}  // namespace veltro::e2e
