/*
 * Turns one problem class of a decoded image into a picture that can be laid over it. A
 * zero-filled RGBA buffer of the image's size is allocated first, then the overlay kind selects
 * the helper that paints into it, so pixels no helper touches stay transparent. The ghost and
 * bounds kinds first run a pixel scan to learn the box of visible content. Rendering to a file
 * draws the layer, encodes it and writes it, and stops at the first step that fails.
 */
#include "printcheck/overlay.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "printcheck/png_writer.hpp"
#include "printcheck/scan.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace {

// Bytes run red, green, blue, opacity. At 210 of 255 the image still shows through the mark.
constexpr std::uint8_t kSemiColour[4] = {255, 138, 0, 210};
constexpr std::uint8_t kGhostColour[4] = {255, 0, 200, 235};
constexpr std::uint8_t kBoundsColour[4] = {0, 200, 255, 255};
// Ghost pixels are enlarged to 7 × 7 squares so single specks show.
constexpr std::uint32_t kGhostGrow = 3;

// `index` counts pixels, not bytes, and must lie below width × height. The colour replaces what
// was there, without blending.
void paint(std::uint8_t* layer, std::size_t index, const std::uint8_t (&colour)[4]) {
  std::copy(colour, colour + 4, layer + index * 4);
}

// Marks every pixel that has a set mask pixel within `r` along one line of
// `n` entries spaced `stride` apart; running counts, so the cost does not
// depend on r.
void dilate_line(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::size_t stride, std::uint32_t r) {
  // `in` and `out` must be different buffers: the count later subtracts entries at positions
  // already written to `out`. With n = 10, r = 3 and only entry 5 set, the count rises at i = 2
  // and falls at i = 9, so entries 2 to 8 are marked.
  std::size_t count = 0;
  // Preloads entries 0 to r - 1; the first pass of the main loop adds entry r, which completes the
  // window of entry 0.
  for (std::size_t i = 0; i < std::min<std::size_t>(r, n); ++i) count += in[i * stride];
  for (std::size_t i = 0; i < n; ++i) {
    if (i + r < n) count += in[(i + r) * stride];
    // The test i > r keeps the unsigned index i - r - 1 from wrapping below zero.
    if (i > r) count -= in[(i - r - 1) * stride];
    out[i * stride] = count > 0 ? 1 : 0;
  }
}

// Collects the marks in a byte mask over the full height, then colours the pixels whose mask entry
// is set.
void draw_semi(const RgbaImage& image, const AlphaRules& rules, std::uint8_t* layer) {
  std::vector<std::uint8_t> mask(std::size_t{image.width} * image.height, 0);
  mark_solid_semi_pixels(image, scan_thresholds(rules), RowBand{0, image.height}, mask.data());
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i]) paint(layer, i, kSemiColour);
  }
}

// A ghost pixel is barely opaque (alpha 1 to ghost_max) and lies outside the visible box. Without
// a box, each such pixel counts. The enlarged squares are not clipped to the outside, so a speck
// close to the box can colour pixels within it.
void draw_ghosts(const RgbaImage& image, const AlphaRules& rules, const PixelBox& box, std::uint8_t* layer) {
  const std::uint32_t w = image.width, h = image.height;
  std::vector<std::uint8_t> ghosts(std::size_t{w} * h, 0), rows(std::size_t{w} * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t a = image.data[(std::size_t{y} * w + x) * 4 + 3];
      if (a < 1 || a > rules.ghost_max) continue;
      // The box's max values are exclusive: x equal to max_x is already outside.
      const bool outside = !box.present || x < box.min_x || x >= box.max_x || y < box.min_y || y >= box.max_y;
      if (outside) ghosts[std::size_t{y} * w + x] = 1;
    }
  }
  // A square is grown in two passes, rows then columns. A speck at (10, 10) becomes x 7 to 13 in
  // row 10, and the second pass spreads that run over y 7 to 13.
  for (std::uint32_t y = 0; y < h; ++y) {
    dilate_line(ghosts.data() + std::size_t{y} * w, rows.data() + std::size_t{y} * w, w, 1, kGhostGrow);
  }
  // Reads `rows` and writes back into `ghosts`, whose first content is no longer needed; the
  // stride w steps down a column.
  for (std::uint32_t x = 0; x < w; ++x) dilate_line(rows.data() + x, ghosts.data() + x, h, w, kGhostGrow);
  for (std::size_t i = 0; i < ghosts.size(); ++i) {
    if (ghosts[i]) paint(layer, i, kGhostColour);
  }
}

// Paints a frame three pixels thick on the inner side of the box. A box at most six pixels wide or
// high is filled completely.
void draw_bounds(const RgbaImage& image, const PixelBox& box, std::uint8_t* layer) {
  if (!box.present) return;
  // Clamped to the image so that no painted index falls behind the layer's end.
  const std::uint32_t x1 = std::min(box.max_x, image.width), y1 = std::min(box.max_y, image.height);
  for (std::uint32_t y = box.min_y; y < y1; ++y) {
    // Adding 3 to y instead of subtracting it from max_y avoids unsigned wrap. For min_y 10 and
    // max_y 20, the edge rows are 10 to 12 and 17 to 19.
    const bool edge_row = y < box.min_y + 3 || y + 3 >= box.max_y;
    for (std::uint32_t x = box.min_x; x < x1; ++x) {
      if (edge_row || x < box.min_x + 3 || x + 3 >= box.max_x) {
        paint(layer, std::size_t{y} * image.width + x, kBoundsColour);
      }
    }
  }
}

}  // namespace

tl::expected<RgbaImage, PrintError> draw_print_overlay(const LoadedImage& image, const AlphaRules& rules,
                                                       OverlayKind kind) {
  if (!image.pixels) {
    return tl::unexpected(PrintError{PrintError::Decode{"Für dieses Bild ist keine Überlagerung möglich"}});
  }
  const RgbaImage& px = *image.pixels;
  // Widened before multiplying, since two 32-bit sides can exceed 32 bits. The check after it
  // keeps pixels × 4 within a signed 64-bit value.
  const std::uint64_t pixels = std::uint64_t{px.width} * px.height;
  if (pixels > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 4) {
    return tl::unexpected(PrintError{PrintError::Decode{"Bild zu groß für den Speicher"}});
  }
  RgbaImage layer{px.width, px.height, std::vector<std::uint8_t>(static_cast<std::size_t>(pixels) * 4, 0)};
  switch (kind) {
    case OverlayKind::SemiTransparent:
      draw_semi(px, rules, layer.data.data());
      break;
    case OverlayKind::GhostPixels:
      draw_ghosts(px, rules, scan_pixels(px, rules, std::nullopt).visible_box, layer.data.data());
      break;
    case OverlayKind::Bounds:
      draw_bounds(px, scan_pixels(px, rules, std::nullopt).visible_box, layer.data.data());
      break;
    case OverlayKind::ThinLines:
      break;
    // The one kind that gives an opaque layer: alpha becomes a grey value, so alpha 128 is drawn
    // as 128, 128, 128, 255.
    case OverlayKind::AlphaOnly:
      for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t a = px.data[i * 4 + 3];
        std::uint8_t* o = layer.data.data() + i * 4;
        o[0] = o[1] = o[2] = a;
        o[3] = 255;
      }
      break;
  }
  return layer;
}

tl::expected<void, PrintError> render_print_overlay(const LoadedImage& image, const PrintProfile& profile,
                                                    OverlayKind kind, const std::filesystem::path& out) {
  auto layer = draw_print_overlay(image, profile.alpha, kind);
  if (!layer) return tl::unexpected(std::move(layer.error()));
  PngWriteOptions options;
  options.compression_level = 1;
  auto png = encode_rgba_png(layer->data, layer->width, layer->height, options);
  // The encoder reports plain text, which is wrapped as an Encode error; a failed write below
  // keeps its own error instead.
  if (!png) return tl::unexpected(PrintError{PrintError::Encode{"PNG: " + png.error()}});
  auto written = write_atomic(out, *png);
  if (!written) return tl::unexpected(PrintError{std::move(written.error())});
  return {};
}

}  // namespace veltro
