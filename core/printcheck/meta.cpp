/*
 * Recognises an image by its leading bytes, passes path and size to the matching header reader,
 * and checks the dimensions that come back against the caller's pixel limit. The file extension
 * plays no part in that choice; it only names the format in the error for unrecognised content.
 * Small tables supply the text names of the enum values.
 */
#include "printcheck/meta.hpp"

#include <array>
#include <cerrno>
#include <system_error>

#include "printcheck/image_file.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

// The enum value is the index, unchecked: the table must keep the enum's order and grow with it.
// The two functions below work the same way.
std::string_view image_format_name(ImageFormat format) {
  static constexpr std::array<std::string_view, 4> names{"png", "jpeg", "tiff", "webp"};
  return names[static_cast<std::size_t>(format)];
}

std::string_view color_mode_name(ColorMode mode) {
  static constexpr std::array<std::string_view, 6> names{"gray", "grayAlpha", "rgb", "rgba", "cmyk", "indexed"};
  return names[static_cast<std::size_t>(mode)];
}

std::string_view dpi_source_name(DpiSource source) {
  static constexpr std::array<std::string_view, 4> names{"pHYs", "tiffTags", "jfif", "exif"};
  return names[static_cast<std::size_t>(source)];
}

// "photo.HEIC" gives "heic"; ".png", "scan." and an extension that is not valid UTF-8 give
// "unbekannt".
std::string unsupported_format_name(const std::filesystem::path& path) {
  constexpr std::string_view unknown = "unbekannt";
  const std::string name = path.filename().string();
  if (name == "..") return std::string(unknown);
  const std::size_t dot = name.rfind('.');
  // No dot, or a name whose only dot is its first character.
  if (dot == std::string::npos || dot == 0) return std::string(unknown);
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (ext.empty() || !is_valid_utf8(ext)) return std::string(unknown);
  return ascii_lower(ext);
}

namespace {

bool has_magic(const std::array<unsigned char, 16>& head, std::size_t n, std::size_t at, std::string_view magic) {
  // Compares only bytes really read. The rest of the array is zero, so a three-byte file "II*"
  // would otherwise pass as TIFF.
  if (n < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (head[at + i] != static_cast<unsigned char>(magic[i])) return false;
  }
  return true;
}

tl::expected<ImageHeader, PrintError> sniff_and_read(const std::filesystem::path& path) {
  using namespace std::string_view_literals;
  auto file = open_image_file(path);
  if (!file) return tl::unexpected(file.error());
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return tl::unexpected(PrintError{io_error_read(path, os_error_from(ec))});

  std::array<unsigned char, 16> head{};
  const std::size_t n = std::fread(head.data(), 1, head.size(), file->get());
  if (n < head.size() && std::ferror(file->get()) != 0) return tl::unexpected(image_read_error(path));
  // Closes the stream before a header reader is given the path.
  file->reset();

  if (has_magic(head, n, 0, "\x89PNG\r\n\x1a\n"sv)) return read_png_header(path, size);
  if (has_magic(head, n, 0, "\xFF\xD8\xFF"sv)) return read_jpeg_header(path, size);
  if (has_magic(head, n, 0, "II*\0"sv) || has_magic(head, n, 0, "MM\0*"sv)) return read_tiff_header(path, size);
  // RIFF also wraps other kinds of data, so the type at offset 8 must match as well.
  if (n >= 12 && has_magic(head, n, 0, "RIFF"sv) && has_magic(head, n, 8, "WEBP"sv)) {
    return read_webp_header(path, size);
  }
  return tl::unexpected(PrintError{PrintError::UnsupportedFormat{unsupported_format_name(path)}});
}

}  // namespace

tl::expected<ImageHeader, PrintError> read_image_header(const std::filesystem::path& path,
                                                        std::uint64_t max_pixels) {
  auto header = sniff_and_read(path);
  if (!header) return header;
  if (header->width == 0 || header->height == 0) {
    return tl::unexpected(PrintError{PrintError::Decode{"Bild hat die Größe 0"}});
  }
  // Multiplied in 64 bits: 70000 by 70000 is 4.9 billion and would wrap in 32. An image exactly at
  // the limit passes.
  const std::uint64_t pixels = std::uint64_t{header->width} * header->height;
  if (pixels > max_pixels) {
    return tl::unexpected(PrintError{PrintError::TooLarge{header->width, header->height, max_pixels}});
  }
  return header;
}

}  // namespace veltro
