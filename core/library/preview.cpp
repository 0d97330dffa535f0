#include "library/preview.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <semaphore>
#include <shared_mutex>
#include <vector>

#include <fmt/format.h>

#include "error/thrown.hpp"
#include "library/blend_thumbnail.hpp"
#include "library/box_reduce.hpp"
#include "library/classify.hpp"
#include "library/entry_view.hpp"
#include "library/picture_facts.hpp"
#include "library/preview_failure.hpp"
#include "library/preview_failure_memory.hpp"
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

// The last failures of previews. One memory serves every library, as the
// thumbnail folder does: entry id and file version name a failure.
PreviewFailureMemory& failures() {
  static PreviewFailureMemory memory;
  return memory;
}

// The entry and the version of its file a remembered failure belongs to.
std::string failure_version(std::string_view entry_id, std::string_view key) {
  return fmt::format("{}|{}", entry_id, key);
}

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

tl::unexpected<PreviewError> refuse(LibraryError error, PreviewProblem problem) {
  return tl::unexpected(PreviewError{std::move(error), problem});
}

// What the other routes' failures say about the file: a failed read may work
// next time, anything else is in the file itself.
PreviewError route_failure(LibraryError error) {
  const bool read = std::holds_alternative<IoError>(error.v);
  return PreviewError{std::move(error), read ? PreviewProblem::ReadError : PreviewProblem::Damaged};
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
                        [](const PrintError::OutOfMemory&) { return std::string(kOutOfMemoryText); },
                        [](const auto&) { return std::string("nicht lesbar"); },
                    },
                    error.v);
}

tl::unexpected<PreviewError> decoder_failure(const PrintError& error) {
  return refuse(preview_failure("Bild", decoder_message(error)), decoder_problem(error));
}

// The decoders leave CMYK pictures undecoded: a sound file the preview does not draw.
tl::unexpected<PreviewError> pixels_failure(const PrintError& error, const ImageHeader& header) {
  if (header.color_mode == ColorMode::Cmyk) {
    return refuse(preview_failure("Bild", decoder_message(error)), PreviewProblem::Cmyk);
  }
  return decoder_failure(error);
}

// Header, pixel limit, then the pixels at no more than the preview needs.
tl::expected<RgbaImage, PreviewError> decode_raster(const fs::path& file) {
  auto header = read_image_header(file, kMaxPreviewPixels);
  if (!header) {
    if (const auto* io = std::get_if<IoError>(&header.error().v)) {
      return refuse(LibraryError{*io}, PreviewProblem::ReadError);
    }
    return decoder_failure(header.error());
  }
  if (std::uint64_t{header->width} * header->height > kMaxPreviewPixels) {
    return refuse(preview_failure("Bild", kTooLarge), PreviewProblem::TooLarge);
  }
  const PixelSize target = fit_within(header->width, header->height, kPreviewEdge);
  auto pixels = decode_image_rgba_at_least(file, *header, kMaxPreviewPixels, kMaxDecodeBytes, target.width,
                                           target.height);
  if (!pixels) return pixels_failure(pixels.error(), *header);
  // A picture decoded at a reduced size shrinks to the size the full one would.
  if (pixels->width != header->width || pixels->height != header->height) return box_reduce(*pixels, target);
  return std::move(*pixels);
}

// Embedded previews go through the same decoders from a temporary file, so
// every format and limit they know applies.
tl::expected<RgbaImage, PreviewError> decode_embedded(std::string_view bytes, const fs::path& temp_dir) {
  std::error_code ec;
  fs::create_directories(temp_dir, ec);
  auto temp = TempFile::create_in(temp_dir);
  if (!temp) return refuse(LibraryError{io_error_write(temp_dir, temp.error())}, PreviewProblem::ReadError);
  if (auto written = temp->write_all(bytes); !written) {
    return refuse(LibraryError{io_error_write(temp->path(), written.error())}, PreviewProblem::ReadError);
  }
  temp->close();
  // A small embedded file may still declare a huge picture: the pixel limit
  // holds here too, before any pixel memory is taken.
  auto header = read_image_header(temp->path(), kMaxPreviewPixels);
  if (!header) return decoder_failure(header.error());
  auto pixels = decode_image_rgba(temp->path(), *header, kMaxPreviewPixels, kMaxDecodeBytes);
  if (!pixels) return pixels_failure(pixels.error(), *header);
  return std::move(*pixels);
}

tl::expected<RgbaImage, PreviewError> blend_route(const fs::path& file) {
  const int fd = open_file_read(file);
  if (fd < 0) return refuse(LibraryError{io_error_read(file, OsError::last_errno())}, PreviewProblem::ReadError);
  std::string bytes(kBlendReadBytes, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const long n = read_fd(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      const OsError error = OsError::last_errno();
      close_fd(fd);
      return refuse(LibraryError{io_error_read(file, error)}, PreviewProblem::ReadError);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close_fd(fd);
  bytes.resize(got);
  if (got >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B) {
    auto whole = read_file(file);
    if (!whole) return refuse(LibraryError{io_error_read(file, whole.error())}, PreviewProblem::ReadError);
    bytes = std::move(*whole);
  }
  auto picture = blend_preview(bytes);
  if (!picture) return refuse(preview_failure("Blender", "keine eingebettete Vorschau"), PreviewProblem::NotPicture);
  return std::move(*picture);
}

tl::expected<RgbaImage, PreviewError> route_picture(const fs::path& file, Route route, const fs::path& temp_dir,
                                                    const std::vector<fs::path>& fonts) {
  switch (route) {
    case Route::Raster:
      return decode_raster(file);
    case Route::Svg: {
      auto picture = svg_preview(file, fonts);
      if (!picture) return tl::unexpected(route_failure(std::move(picture.error())));
      return std::move(*picture);
    }
    case Route::Krita:
    case Route::OpenRaster: {
      const std::array<std::string_view, 2> names =
          route == Route::Krita ? std::array<std::string_view, 2>{"mergedimage.png", "preview.png"}
                                : std::array<std::string_view, 2>{"Thumbnails/thumbnail.png", "mergedimage.png"};
      auto bytes = zip_embedded_preview(file, names);
      if (!bytes) {
        // A sound document saved without a picture inside has nothing to show, but is not damaged.
        if (bytes.error() == preview_failure("ZIP", kNoEmbeddedPreview)) {
          return refuse(std::move(bytes.error()), PreviewProblem::Unsupported);
        }
        return tl::unexpected(route_failure(std::move(bytes.error())));
      }
      return decode_embedded(*bytes, temp_dir);
    }
    case Route::Blender:
      return blend_route(file);
  }
  return refuse(preview_failure("Datei", kNoRoute), PreviewProblem::NotPicture);
}

tl::expected<RgbaImage, PreviewError> render_picture(const fs::path& file, const fs::path& temp_dir,
                                                     const std::vector<fs::path>& fonts) {
  const auto extension = lower_extension(file.filename().string());
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return refuse(LibraryError{io_error_read(file, os_error_from(ec))}, PreviewProblem::ReadError);
  if (size > kMaxPreviewSourceBytes) return refuse(preview_failure("Datei", kTooLarge), PreviewProblem::TooLarge);
  const auto route = extension ? route_for(*extension) : std::nullopt;
  if (!route) return refuse(preview_failure("Datei", kNoRoute), PreviewProblem::NotPicture);
  auto picture = route_picture(file, *route, temp_dir, fonts);
  // Whatever a route makes of no bytes at all, the file is simply empty.
  if (!picture && size == 0 && picture.error().problem != PreviewProblem::ReadError) {
    picture.error().problem = PreviewProblem::Empty;
  }
  return picture;
}

}  // namespace

std::string thumbnail_key(const IndexEntry& entry) {
  return short_hash(fmt::format("{}|{}|{}|v1", entry.rel_path, entry.size, entry.modified_ms));
}

tl::expected<std::string, PreviewError> render_guarded(
    const std::function<tl::expected<std::string, PreviewError>()>& render) {
  auto guarded = catch_decoder_panic("Vorschau", [&]() -> tl::expected<std::string, PreviewError> {
    try {
      return render();
    } catch (const std::bad_alloc&) {
      // No fault of the file: said as such, and tried again later.
      return decoder_failure(PrintError{PrintError::OutOfMemory{}});
    }
  });
  if (!guarded) return refuse(preview_failure("Datei", guarded.error()), PreviewProblem::ReadError);
  return std::move(*guarded);
}

tl::expected<std::string, PreviewError> render_preview_png(const fs::path& file, const fs::path& temp_dir,
                                                          const std::vector<fs::path>& fonts) {
  return render_guarded([&]() -> tl::expected<std::string, PreviewError> {
    auto picture = render_picture(file, temp_dir, fonts);
    if (!picture) return tl::unexpected(std::move(picture.error()));
    const PixelSize target = fit_within(picture->width, picture->height, kPreviewEdge);
    RgbaImage small = box_reduce(*picture, target);
    auto png = encode_rgba_png(small.data, small.width, small.height, PngWriteOptions{});
    // Our own encoder failing says nothing about the file: another try later.
    if (!png) return refuse(preview_failure("PNG", png.error()), PreviewProblem::ReadError);
    return std::move(*png);
  });
}

tl::expected<fs::path, PreviewError> render_preview(const LibrarySlot& slot, std::string_view entry_id) {
  // Without the library or the entry there is nothing to say about the file
  // yet: the page asks again once the library has changed.
  const auto unavailable = [](LibraryError error) { return refuse(std::move(error), PreviewProblem::ReadError); };
  std::shared_lock lock(slot.lock);
  if (!slot.open) return unavailable(LibraryError{LibraryError::NotConfigured{}});
  const Library& library = slot.open->library;
  auto entry = find_library_entry(library.entries, entry_id);
  if (!entry) return unavailable(entry.error());
  const std::string key = thumbnail_key(**entry);
  const auto failed = [&](PreviewError error) {
    failures().remember(failure_version(entry_id, key), error);
    return tl::unexpected(std::move(error));
  };
  auto file = join_rel_path(library.root, (*entry)->rel_path);
  if (!file) return failed(PreviewError{LibraryError{file.error()}, PreviewProblem::ReadError});

  const fs::path cached = library.thumbnail_dir / fmt::format("{}.png", key);
  std::error_code ec;
  if (fs::is_regular_file(cached, ec)) return cached;

  // A page full of new files asks for many previews at once; a few decoders
  // at a time keep memory and the blocking pool in bounds.
  static std::counting_semaphore<kMaxConcurrentPreviews> renders(kMaxConcurrentPreviews);
  renders.acquire();
  auto png = render_preview_png(*file, library.thumbnail_dir, library.font_files);
  renders.release();
  if (!png) return failed(std::move(png.error()));
  if (auto written = write_atomic(cached, *png); !written) {
    return failed(PreviewError{LibraryError{written.error()}, PreviewProblem::ReadError});
  }
  failures().forget(failure_version(entry_id, key));
  return cached;
}

std::optional<PreviewError> last_preview_failure(const LibrarySlot& slot, std::string_view entry_id) {
  std::shared_lock lock(slot.lock);
  if (!slot.open) return PreviewError{LibraryError{LibraryError::NotConfigured{}}, PreviewProblem::ReadError};
  auto entry = find_library_entry(slot.open->library.entries, entry_id);
  if (!entry) return PreviewError{entry.error(), PreviewProblem::ReadError};
  return failures().find(failure_version(entry_id, thumbnail_key(**entry)));
}

}  // namespace veltro::library
