// libpng reports errors by longjmp: the frame that calls setjmp holds only
// plain pointers; the output buffer lives in the caller.

#include "printcheck/png_encode.hpp"

#include <cstdio>

#include <png.h>

namespace veltro {

namespace {

// Reached from both libpng callbacks: the write callback appends to `out`, the error callback
// fills `message`.
struct PngSink {
  std::string* out;
  char message[256];
};

void sink_write(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->append(reinterpret_cast<const char*>(data), length);
}
// Has nothing to do for a string, but must be passed: given a null flush function, libpng falls
// back to its own, which treats the sink as a FILE.
void sink_flush(png_structp) {}

// libpng requires that an error handler does not return, so this one ends in the jump. Text longer
// than 255 bytes is cut.
void encode_fail(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message != nullptr ? message : "unbekannt");
  png_longjmp(png, 1);
}
void encode_quiet(png_structp, png_const_charp) {}

bool encode_into(const RgbaImage& image, PngSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, encode_fail, encode_quiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Set after both structs exist, and neither pointer changes afterwards, so their values still
  // hold after a jump and both can be freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, sink_write, sink_flush);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = std::size_t{image.width} * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // The cast only satisfies libpng's signature; writing leaves the row unchanged.
    png_write_row(png, const_cast<png_bytep>(image.data.data() + y * stride));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

tl::expected<std::string, std::string> encode_png_rgba(const RgbaImage& image) {
  // The row loop computes addresses without checking them, so the size must match exactly: 2 × 3
  // pixels need 24 bytes.
  if (image.width == 0 || image.height == 0 ||
      image.data.size() != std::size_t{image.width} * image.height * 4) {
    return tl::unexpected(std::string("Bildgröße passt nicht zu den Pixeln"));
  }
  std::string out;
  // The preset message is what the caller gets when libpng fails before its error handler has run.
  PngSink sink{&out, "libpng nicht verfügbar"};
  if (!encode_into(image, &sink)) return tl::unexpected(std::string(sink.message));
  return out;
}

}  // namespace veltro
