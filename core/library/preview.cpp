#include "library/preview.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <vector>

#include <fmt/format.h>

#include "library/blend_thumbnail.hpp"
#include "library/box_reduce.hpp"
#include "library/classify.hpp"
#include "library/entry_view.hpp"
#include "library/preview_failure.hpp"
#include "library/svg_preview.hpp"
#include "library/zip_preview.hpp"
#include "paths/rel_path.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/meta.hpp"
#include "printcheck/png_writer.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/image.hpp"
#include "util/overloaded.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTooLarge = "zu groß für eine Vorschau";
constexpr std::string_view kNoRoute = "keine Vorschau für diese Art";

enum class Route { Raster, Svg, Krita, OpenRaster, Blender };

std::optional<Route> route_for(std::string_view extension) {
  static constexpr std::array<std::string_view, 8> raster = {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp"};
  for (auto e : raster) {
    if (extension == e) return Route::Raster;
  }
  if (extension == "svg") return Route::Svg;
  if (extension == "kra") return Route::Krita;
  if (extension == "ora") return Route::OpenRaster;
  if (extension == "blend") return Route::Blender;
  return std::nullopt;
}

// A decoder's message as the cause of a "Bild" failure.
std::string decoder_message(const PrintError& error) {
  return std::visit(Overloaded{
                        [](const PrintError::Decode& e) { return e.message; },
                        [](const PrintError::TooLarge&) { return std::string(kTooLarge); },
                        [](const PrintError::UnsupportedFormat& e) {
                          return fmt::format("Format {} wird nicht gelesen", e.format);
                        },
                        [](const PrintError::Encode& e) { return e.message; },
                        [](const IoError& e) { return io_error_text(e); },
                        [](const auto&) { return std::string("nicht lesbar"); },
                    },
                    error.v);
}

// Header, pixel limit, then the pixels at no more than the preview needs.
tl::expected<RgbaImage, LibraryError> decode_raster(const fs::path& file, bool header_io_is_io) {
  auto header = read_image_header(file, kMaxPreviewPixels);
  if (!header) {
    if (header_io_is_io) {
      if (const auto* io = std::get_if<IoError>(&header.error().v)) return tl::unexpected(LibraryError{*io});
    }
    return tl::unexpected(preview_failure("Bild", decoder_message(header.error())));
  }
  if (std::uint64_t{header->width} * header->height > kMaxPreviewPixels) {
    return tl::unexpected(preview_failure("Bild", kTooLarge));
  }
  const PixelSize target = fit_within(header->width, header->height, kPreviewEdge);
  auto pixels = decode_image_rgba_at_least(file, *header, kMaxPreviewPixels, kMaxDecodeBytes, target.width,
                                           target.height);
  if (!pixels) return tl::unexpected(preview_failure("Bild", decoder_message(pixels.error())));
  // A picture decoded at a reduced size shrinks to the size the full one would.
  if (pixels->width != header->width || pixels->height != header->height) return box_reduce(*pixels, target);
  return std::move(*pixels);
}

// Embedded previews go through the same decoders from a temporary file, so
// every format and limit they know applies.
tl::expected<RgbaImage, LibraryError> decode_embedded(std::string_view bytes, const fs::path& temp_dir) {
  std::error_code ec;
  fs::create_directories(temp_dir, ec);
  auto temp = TempFile::create_in(temp_dir);
  if (!temp) return tl::unexpected(LibraryError{io_error_write(temp_dir, temp.error())});
  if (auto written = temp->write_all(bytes); !written) {
    return tl::unexpected(LibraryError{io_error_write(temp->path(), written.error())});
  }
  temp->close();
  // A small embedded file may still declare a huge picture: the pixel limit
  // holds here too, before any pixel memory is taken.
  auto header = read_image_header(temp->path(), kMaxPreviewPixels);
  if (!header) return tl::unexpected(preview_failure("Bild", decoder_message(header.error())));
  auto pixels = decode_image_rgba(temp->path(), *header, kMaxPreviewPixels, kMaxDecodeBytes);
  if (!pixels) return tl::unexpected(preview_failure("Bild", decoder_message(pixels.error())));
  return std::move(*pixels);
}

tl::expected<RgbaImage, LibraryError> blend_route(const fs::path& file) {
  const int fd = open_file_read(file);
  if (fd < 0) return tl::unexpected(LibraryError{io_error_read(file, OsError::last_errno())});
  std::string bytes(kBlendReadBytes, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const long n = read_fd(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      const OsError error = OsError::last_errno();
      close_fd(fd);
      return tl::unexpected(LibraryError{io_error_read(file, error)});
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close_fd(fd);
  bytes.resize(got);
  if (got >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B) {
    auto whole = read_file(file);
    if (!whole) return tl::unexpected(LibraryError{io_error_read(file, whole.error())});
    bytes = std::move(*whole);
  }
  auto picture = blend_preview(bytes);
  if (!picture) return tl::unexpected(preview_failure("Blender", "keine eingebettete Vorschau"));
  return std::move(*picture);
}

tl::expected<RgbaImage, LibraryError> render_picture(const fs::path& file, const fs::path& temp_dir,
                                                     const std::vector<fs::path>& fonts) {
  const auto extension = lower_extension(file.filename().string());
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return tl::unexpected(LibraryError{io_error_read(file, os_error_from(ec))});
  if (size > kMaxPreviewSourceBytes) return tl::unexpected(preview_failure("Datei", kTooLarge));
  const auto route = extension ? route_for(*extension) : std::nullopt;
  if (!route) return tl::unexpected(preview_failure("Datei", kNoRoute));

  switch (*route) {
    case Route::Raster:
      return decode_raster(file, true);
    case Route::Svg:
      return svg_preview(file, fonts);
    case Route::Krita:
    case Route::OpenRaster: {
      const std::array<std::string_view, 2> names =
          *route == Route::Krita ? std::array<std::string_view, 2>{"mergedimage.png", "preview.png"}
                                 : std::array<std::string_view, 2>{"Thumbnails/thumbnail.png", "mergedimage.png"};
      auto bytes = zip_embedded_preview(file, names);
      if (!bytes) return tl::unexpected(bytes.error());
      return decode_embedded(*bytes, temp_dir);
    }
    case Route::Blender:
      return blend_route(file);
  }
  return tl::unexpected(preview_failure("Datei", kNoRoute));
}

}  // namespace

std::string thumbnail_key(const IndexEntry& entry) {
  return short_hash(fmt::format("{}|{}|{}|v1", entry.rel_path, entry.size, entry.modified_ms));
}

tl::expected<std::string, LibraryError> render_preview_png(const fs::path& file, const fs::path& temp_dir,
                                                          const std::vector<fs::path>& fonts) {
  auto guarded = catch_decoder_panic("Vorschau", [&]() -> tl::expected<std::string, LibraryError> {
    auto picture = render_picture(file, temp_dir, fonts);
    if (!picture) return tl::unexpected(picture.error());
    const PixelSize target = fit_within(picture->width, picture->height, kPreviewEdge);
    RgbaImage small = box_reduce(*picture, target);
    auto png = encode_rgba_png(small.data, small.width, small.height, PngWriteOptions{});
    if (!png) return tl::unexpected(preview_failure("PNG", png.error()));
    return std::move(*png);
  });
  if (!guarded) return tl::unexpected(preview_failure("Datei", guarded.error()));
  return std::move(*guarded);
}

tl::expected<fs::path, LibraryError> render_preview(const LibrarySlot& slot, std::string_view entry_id) {
  std::shared_lock lock(slot.lock);
  if (!slot.open) return tl::unexpected(LibraryError{LibraryError::NotConfigured{}});
  const Library& library = slot.open->library;
  auto entry = find_library_entry(library.entries, entry_id);
  if (!entry) return tl::unexpected(entry.error());
  auto file = join_rel_path(library.root, (*entry)->rel_path);
  if (!file) return tl::unexpected(LibraryError{file.error()});

  const fs::path cached = library.thumbnail_dir / fmt::format("{}.png", thumbnail_key(**entry));
  std::error_code ec;
  if (fs::is_regular_file(cached, ec)) return cached;

  // A page full of new files asks for many previews at once; a few decoders
  // at a time keep memory and the blocking pool in bounds.
  static std::counting_semaphore<kMaxConcurrentPreviews> renders(kMaxConcurrentPreviews);
  renders.acquire();
  auto png = render_preview_png(*file, library.thumbnail_dir, library.font_files);
  renders.release();
  if (!png) return tl::unexpected(png.error());
  if (auto written = write_atomic(cached, *png); !written) return tl::unexpected(LibraryError{written.error()});
  return cached;
}

}  // namespace veltro::library
