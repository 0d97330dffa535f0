/*
 * Finds the pixel size of an image by choosing one of four library readers and letting it parse
 * the header. read_dimensions matches the first 16 bytes against known signatures, falls back to
 * the extension, rewinds and dispatches. Each reader turns its library's way of reporting errors
 * (long jumps, message handlers, status codes) into an empty optional and releases its library
 * objects on success and failure alike. image_dimensions wraps the whole run, so an exception also
 * ends as an empty result.
 */
#include "util/image.hpp"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <spdlog/spdlog.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <fmt/format.h>

#include "util/text.hpp"

namespace veltro {

namespace detail {

// The exception text goes only to the log; the text returned to the caller carries just the label.
tl::unexpected<std::string> decoder_crashed(std::string_view label, std::string_view message) {
  spdlog::error("{}: Absturz im Dekoder abgefangen ({})", label, message);
  return tl::unexpected<std::string>(fmt::format("{}: interner Fehler beim Lesen der Datei", label));
}

}  // namespace detail

namespace {

enum class ImageFormat { Png, Jpeg, Tiff, Webp, Unknown };

// WebP keeps its size in the first chunk; 64 KiB is far more than any header needs.
constexpr std::size_t kWebpHeaderBytes = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool starts_with(std::span<const unsigned char> data, std::size_t offset, std::string_view magic) {
  if (data.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (data[offset + i] != static_cast<unsigned char>(magic[i])) return false;
  }
  return true;
}

ImageFormat format_from_signature(std::span<const unsigned char> head) {
  using namespace std::string_view_literals;
  // The sv suffix keeps each literal's full length, so the NUL in the TIFF signatures below is
  // compared too: "II*\0" counts as four bytes.
  if (starts_with(head, 0, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::Png;
  if (starts_with(head, 0, "\xFF\xD8\xFF"sv)) return ImageFormat::Jpeg;
  // Classic and BigTIFF headers in both byte orders.
  if (starts_with(head, 0, "II*\0"sv) || starts_with(head, 0, "MM\0*"sv) || starts_with(head, 0, "II+\0"sv) ||
      starts_with(head, 0, "MM\0+"sv)) {
    return ImageFormat::Tiff;
  }
  // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are skipped.
  if (starts_with(head, 0, "RIFF"sv) && starts_with(head, 8, "WEBP"sv)) return ImageFormat::Webp;
  return ImageFormat::Unknown;
}

// Consulted only when no signature matched. The chosen reader still parses the header, so a text
// file named .png yields no size.
ImageFormat format_from_extension(const std::filesystem::path& path) {
  const std::string ext = ascii_lower(path.extension().string());
  if (ext == ".png") return ImageFormat::Png;
  if (ext == ".jpg" || ext == ".jpeg") return ImageFormat::Jpeg;
  if (ext == ".tif" || ext == ".tiff") return ImageFormat::Tiff;
  if (ext == ".webp") return ImageFormat::Webp;
  return ImageFormat::Unknown;
}

// --- PNG: libpng reports errors by longjmp; nothing with a destructor may live
// in this frame.

void png_error_jump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_ignore_warning(png_structp, png_const_charp) {}

std::optional<ImageSize> png_size(std::FILE* file) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_jump, png_ignore_warning);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  // An error in a later libpng call returns here with a non-zero value. png and info were set
  // before setjmp and not changed since, so they still hold the pointers to destroy.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  // The default limit of one million pixels per side is a decoding guard; we
  // only report the size.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_init_io(png, file);
  png_read_info(png, info);
  const ImageSize size{png_get_image_width(png, info), png_get_image_height(png, info)};
  png_destroy_read_struct(&png, &info, nullptr);
  return size;
}

// --- JPEG: the default error_exit calls exit(); ours jumps back instead.

struct JpegErrorManager {
  // Must stay the first member: libjpeg knows only the pointer to base, and jpeg_error_jump casts
  // it back to the whole struct to reach jump.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void jpeg_error_jump(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}
void jpeg_ignore_message(j_common_ptr) {}

std::optional<ImageSize> jpeg_size(std::FILE* file) {
  jpeg_decompress_struct cinfo{};  // zeroed: destroying it before creation is then harmless
  JpegErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpeg_error_jump;
  errors.base.output_message = jpeg_ignore_message;
  // Set before jpeg_create_decompress, because creation can already report an error through
  // error_exit, and jumping to an unset buffer is undefined.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  const ImageSize size{cinfo.image_width, cinfo.image_height};
  jpeg_destroy_decompress(&cinfo);
  return size;
}

// --- TIFF: per-file handlers that swallow libtiff's messages (returning 1 keeps
// the process-wide handlers from being called).

int tiff_silence(TIFF*, void*, const char*, const char*, std::va_list) { return 1; }

// Opens the file by path instead of taking the open stream, since the silent handlers have to be
// passed in at opening. For a file with several images the size is that of the first.
std::optional<ImageSize> tiff_size(const std::filesystem::path& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return std::nullopt;
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_silence, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_silence, nullptr);
  // "m": no memory mapping, so a file shrinking underneath cannot fault.
  TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) return std::nullopt;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // TIFFGetField writes through untyped variadic pointers, so both variables must have the 32-bit
  // type these tags use. A missing tag makes ok false.
  const bool ok = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1;
  TIFFClose(tiff);
  if (!ok) return std::nullopt;
  return ImageSize{width, height};
}

// --- WebP

std::optional<ImageSize> webp_size(std::FILE* file) {
  std::vector<std::uint8_t> head(kWebpHeaderBytes);
  const std::size_t n = std::fread(head.data(), 1, head.size(), file);
  WebPBitstreamFeatures features{};
  // Passes the count actually read, so the zeroed rest of the buffer is not parsed when the file
  // is shorter.
  if (WebPGetFeatures(head.data(), n, &features) != VP8_STATUS_OK) return std::nullopt;
  if (features.width <= 0 || features.height <= 0) return std::nullopt;
  return ImageSize{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
}

std::optional<ImageSize> read_dimensions(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rbe"));
  if (!file) return std::nullopt;

  unsigned char head[16];
  const std::size_t n = std::fread(head, 1, sizeof head, file.get());
  ImageFormat format = format_from_signature(std::span<const unsigned char>(head, n));
  if (format == ImageFormat::Unknown) format = format_from_extension(path);
  // The signature check has consumed up to 16 bytes, while the stream readers expect to start at
  // byte 0.
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return std::nullopt;

  switch (format) {
    case ImageFormat::Png:
      return png_size(file.get());
    case ImageFormat::Jpeg:
      return jpeg_size(file.get());
    case ImageFormat::Tiff:
      return tiff_size(path);
    case ImageFormat::Webp:
      return webp_size(file.get());
    case ImageFormat::Unknown:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> image_dimensions(const std::filesystem::path& path) {
  auto guarded = catch_decoder_panic("Bildgröße", [&] { return read_dimensions(path); });
  // Two layers come back: the outer one is empty after an exception, the inner one when the header
  // gave no size. Callers see both as none.
  if (!guarded) return std::nullopt;
  return *guarded;
}

}  // namespace veltro
