/*
 * Renders an SVG file to straight-alpha RGBA pixels with librsvg and Cairo. svg_preview reads the
 * bytes under a size limit, registers the fonts, parses, asks svg_output_size for the pixel size
 * and scale, draws onto a Cairo surface, then reorders the pixels and passes them to
 * unpremultiply_rgba. Fonts have to be registered before the drawing is rendered, or its text
 * cannot use them. The set of registered fonts is shared by the whole process and guarded by a
 * mutex; the rest of the state belongs to one call.
 */
#include "library/svg_preview.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <spdlog/spdlog.h>

#include "library/preview_failure.hpp"
#include "util/fs.hpp"

namespace veltro::library {

namespace {

// Deleters that let unique_ptr release the C objects, so each early return in svg_preview frees
// what was made so far.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// librsvg's text is English: it goes to the log, the user reads `reason`.
std::string take_message(GError* error, std::string_view reason) {
  // Takes ownership of `error` and frees it, so the caller must not touch it afterwards. Null is
  // allowed and logs nothing.
  if (error != nullptr) {
    if (error->message != nullptr) spdlog::warn("SVG-Bibliothek meldet: {}", error->message);
    g_error_free(error);
  }
  return std::string(reason);
}

// Fonts join the process's configuration once each; its own configuration
// stays as the system set it up.
void register_fonts(const std::vector<std::filesystem::path>& fonts) {
  // The set lives as long as the process, and the lock covers both the lookup and the fontconfig
  // call, so two previews at once cannot add the same path twice.
  static std::mutex mutex;
  static std::set<std::string> known;
  std::lock_guard lock(mutex);
  for (const auto& font : fonts) {
    const std::string text = font.string();
    if (known.contains(text)) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(font, ec)) continue;  // unreadable fonts are skipped
    // A null configuration means the process's current one. Only a successful add is remembered,
    // so a font that failed is tried again with the next preview.
    if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(text.c_str())) == FcTrue) {
      known.insert(text);
    }
  }
}

}  // namespace

// 1000 × 500 gives scale 0.512 and 512 × 256 pixels. 100 × 50 would need 5.12, is held at 4 and
// gives 400 × 200. Both arguments must be finite: std::max keeps a NaN in first place, and the
// cast in `side` has no defined result for one.
SvgOutputSize svg_output_size(double width, double height) {
  const double w = std::max(width, 1.0);
  const double h = std::max(height, 1.0);
  const double s = std::min(kSvgPreviewEdge / std::max(w, h), kSvgMaxScale);
  const float scale = static_cast<float>(s);
  // Uses the float that is also returned, so the pixel sides match the scale used for drawing. The
  // clamp keeps a thin drawing visible: 10000 × 1 has a short side of 0.05, which rounds to 0 and
  // becomes 1.
  auto side = [scale](double v) {
    const double out = std::round(v * static_cast<double>(scale));
    return static_cast<std::uint32_t>(std::clamp(out, 1.0, kSvgPreviewEdge));
  };
  return {side(w), side(h), scale};
}

void unpremultiply_rgba(std::vector<std::uint8_t>& rgba) {
  // The bound `i + 3` leaves out an incomplete pixel at the end and also holds for an empty
  // buffer.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    // Alpha 0 would divide by zero and has no colour to recover; at 255 both forms are equal.
    if (a == 0 || a == 255) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      // With c = 64 and a = 128 this is (16320 + 64) / 128 = 128. The minimum matters when a
      // colour exceeds its alpha, which would otherwise wrap in the byte.
      rgba[i + k] = static_cast<std::uint8_t>(std::min(255U, (rgba[i + k] * 255U + a / 2) / a));
    }
  }
}

tl::expected<RgbaImage, LibraryError> svg_preview(const std::filesystem::path& path,
                                                  const std::vector<std::filesystem::path>& fonts) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Refuses a large file before it is read into memory. If the size cannot be asked, reading goes
  // on and reports its own error.
  if (!ec && size > kMaxSvgBytes) return tl::unexpected(preview_failure("SVG", "Datei zu groß"));
  auto bytes = read_file(path);
  if (!bytes) return tl::unexpected(LibraryError{io_error_read(path, bytes.error())});
  // Checked again on the bytes read, because the file may have grown since or its size was
  // unknown.
  if (bytes->size() > kMaxSvgBytes) return tl::unexpected(preview_failure("SVG", "Datei zu groß"));

  register_fonts(fonts);

  // Made from memory without a base file, the handle resolves no reference to
  // another file; data URLs still draw.
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes->data()), bytes->size(), &error));
  if (!handle) return tl::unexpected(preview_failure("SVG", take_message(error, "nicht lesbar")));

  double width = 0;
  double height = 0;
  // Sizes in percent have no pixel value without a surrounding page, so the viewBox supplies the
  // proportions instead.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) == FALSE) {
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength length_w{}, length_h{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_width, &length_w, &has_height, &length_h, &has_viewbox,
                                         &viewbox);
    if (has_viewbox == TRUE) {
      width = viewbox.width;
      height = viewbox.height;
    }
  }
  // Must come before svg_output_size, which needs finite numbers.
  if (!std::isfinite(width)) width = 1;
  if (!std::isfinite(height)) height = 1;
  const SvgOutputSize out = svg_output_size(width, height);

  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(out.width), static_cast<int>(out.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    spdlog::warn("Cairo meldet: {}", cairo_status_to_string(cairo_surface_status(surface.get())));
    return tl::unexpected(preview_failure("SVG", "Vorschaufläche nicht anlegbar"));
  }
  {
    // The inner block ends the drawing context before the surface is flushed and its pixels are
    // read.
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), out.scale, out.scale);
    // The viewport is in drawing units, with the same floor of 1 as in svg_output_size;
    // cairo_scale maps it onto the pixel surface.
    const RsvgRectangle viewport{0, 0, std::max(width, 1.0), std::max(height, 1.0)};
    if (rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error) == FALSE) {
      return tl::unexpected(preview_failure("SVG", take_message(error, "nicht darstellbar")));
    }
  }
  cairo_surface_flush(surface.get());

  // Cairo's ARGB32 is one native 32-bit word per pixel: A in the top byte.
  RgbaImage image;
  image.width = out.width;
  image.height = out.height;
  image.data.resize(std::size_t{out.width} * out.height * 4);
  const unsigned char* base = cairo_image_surface_get_data(surface.get());
  // Rows may be padded, so the source advances by Cairo's stride while the destination is packed
  // at width × 4 bytes.
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
    std::uint8_t* dst = image.data.data() + std::size_t{y} * out.width * 4;
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint32_t px = row[x];
      // Shifting the whole word gives the channels in R, G, B, A order whatever the machine's byte
      // order.
      dst[x * 4 + 0] = static_cast<std::uint8_t>(px >> 16);
      dst[x * 4 + 1] = static_cast<std::uint8_t>(px >> 8);
      dst[x * 4 + 2] = static_cast<std::uint8_t>(px);
      dst[x * 4 + 3] = static_cast<std::uint8_t>(px >> 24);
    }
  }
  unpremultiply_rgba(image.data);
  return image;
}

}  // namespace veltro::library
