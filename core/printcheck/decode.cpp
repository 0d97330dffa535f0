/*
 * Loads an image file in stages: header first, then the limits, then the decoder that matches the
 * format. load_image_checked runs the whole sequence inside guard_image_load, so an exception on
 * the way comes back as a PrintError like an ordinary failure. The plain decode entry delegates to
 * the size-aware one, which checks the limits and picks the decoder.
 */
#include "printcheck/decode.hpp"

#include <new>

#include <fmt/format.h>

#include "util/image.hpp"

namespace veltro {

namespace {
constexpr std::string_view kGuardLabel = "Druckprüfung";
constexpr std::uint64_t kMiB = 1024 * 1024;
}  // namespace

tl::expected<RgbaImage, PrintError> decode_image_rgba(const std::filesystem::path& path, const ImageHeader& header,
                                                      std::uint64_t max_pixels, std::uint64_t max_decode_bytes) {
  // Asking for the header's own sides as the minimum leaves the JPEG decoder no smaller size to
  // choose, so the picture comes back in full.
  return decode_image_rgba_at_least(path, header, max_pixels, max_decode_bytes, header.width, header.height);
}

tl::expected<RgbaImage, PrintError> decode_image_rgba_at_least(const std::filesystem::path& path,
                                                               const ImageHeader& header, std::uint64_t max_pixels,
                                                               std::uint64_t max_decode_bytes, std::uint32_t min_width,
                                                               std::uint32_t min_height) {
  if (header.file_bytes > max_decode_bytes) {
    return tl::unexpected(PrintError{PrintError::Decode{fmt::format(
        "Datei ist mit {} MB größer als die erlaubten {} MB", header.file_bytes / kMiB, max_decode_bytes / kMiB)}});
  }
  // Widened to 64 bits before multiplying: 70,000 × 70,000 is 4,900,000,000, which in 32 bits
  // would wrap to 605,032,704 and be compared as that smaller number.
  if (std::uint64_t{header.width} * header.height > max_pixels) {
    return tl::unexpected(PrintError{PrintError::TooLarge{header.width, header.height, max_pixels}});
  }
  if (header.color_mode == ColorMode::Cmyk) {
    return tl::unexpected(PrintError{PrintError::Decode{"CMYK-Bilder werden nicht dekodiert"}});
  }
  // max_pixels × 8, saturating.
  const std::uint64_t max_alloc = max_pixels > UINT64_MAX / 8 ? UINT64_MAX : max_pixels * 8;
  switch (header.format) {
    case ImageFormat::Png:
      return decode_png_rgba(path, header);
    case ImageFormat::Jpeg:
      return decode_jpeg_rgba_reduced(path, header, max_alloc, min_width, min_height);
    case ImageFormat::Tiff:
      return decode_tiff_rgba(path, header, max_alloc);
    case ImageFormat::Webp:
      return decode_webp_rgba(path, header, max_alloc);
  }
  // Reached only when format holds a value outside the enumerators above.
  return tl::unexpected(PrintError{PrintError::Decode{"unbekanntes Format"}});
}

tl::expected<LoadedImage, PrintError> guard_image_load(
    const std::function<tl::expected<LoadedImage, PrintError>()>& work) {
  auto guarded = catch_decoder_panic(kGuardLabel, [&]() -> tl::expected<LoadedImage, PrintError> {
    // Caught inside the outer guard, so that running out of memory keeps its own error kind and
    // does not turn into a Decode error.
    try {
      return work();
    } catch (const std::bad_alloc&) {
      return tl::unexpected(PrintError{PrintError::OutOfMemory{}});
    }
  });
  // Two layers are unwrapped: the outer one fails when the guard caught an exception, the inner
  // one is the result of work itself, success or error, and is handed on unchanged.
  if (!guarded) return tl::unexpected(PrintError{PrintError::Decode{guarded.error()}});
  return std::move(*guarded);
}

tl::expected<LoadedImage, PrintError> load_image_checked(const std::filesystem::path& path, std::string name,
                                                         std::uint64_t max_pixels, std::uint64_t max_decode_bytes,
                                                         const CancellationToken& cancel) {
  return guard_image_load([&]() -> tl::expected<LoadedImage, PrintError> {
    auto header = read_image_header(path, max_pixels);
    if (!header) return tl::unexpected(header.error());
    if (cancel.is_cancelled()) return tl::unexpected(PrintError{Cancelled{}});
    // The header is moved from here, so the steps below read image.header.
    LoadedImage image{std::move(name), std::move(*header), std::nullopt};
    if (image.header.color_mode != ColorMode::Cmyk) {
      auto pixels = decode_image_rgba(path, image.header, max_pixels, max_decode_bytes);
      if (!pixels) return tl::unexpected(pixels.error());
      if (cancel.is_cancelled()) return tl::unexpected(PrintError{Cancelled{}});
      image.pixels = std::move(*pixels);
    }
    return image;
  });
}

}  // namespace veltro
