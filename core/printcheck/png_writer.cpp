#include "printcheck/png_writer.hpp"

#include <csetjmp>

#include <png.h>

namespace veltro {

namespace {

struct WriteState {
  std::string out;
  std::string error;
};

void on_write(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  state->out.append(reinterpret_cast<const char*>(data), size);
}

void on_flush(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  state->error = message ? message : "unbekannter Fehler";
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

tl::expected<std::string, std::string> encode_rgba_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                       std::uint32_t height, const PngWriteOptions& options) {
  if (width == 0 || height == 0) return tl::unexpected(std::string("leeres Bild"));
  if (rgba.size() != std::size_t{width} * height * 4) return tl::unexpected(std::string("falsche Puffergröße"));
  WriteState state;
  state.out.reserve(options.reserve_bytes);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (png == nullptr) return tl::unexpected(std::string("libpng nicht verfügbar"));
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return tl::unexpected(std::string("libpng nicht verfügbar"));
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return tl::unexpected(state.error.empty() ? std::string("Kodierung fehlgeschlagen") : state.error);
  }
  png_set_write_fn(png, &state, on_write, on_flush);
  png_set_compression_level(png, options.compression_level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filter_rows ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (options.icc_profile) {
    png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(options.icc_profile->data()),
                 static_cast<png_uint_32>(options.icc_profile->size()));
  }
  if (options.pixels_per_metre) {
    png_set_pHYs(png, info, *options.pixels_per_metre, *options.pixels_per_metre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, rgba.data() + std::size_t{y} * width * 4);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::move(state.out);
}

}  // namespace veltro
