/*
 * Turns one image file into a PNG with a transparent background, and clears leftover files from a
 * folder. A run takes a slot, loads the picture, measures the key colour, marks the background
 * joined to the edge, changes alpha in place and streams the same pixel buffer out. The slot comes
 * before decoding because the pixels are the large memory cost, and the mask is gone before
 * encoding begins. A separate check answers from the header whether a picture would be refused.
 */
#include "bgremove/cut_out.hpp"

#include <optional>
#include <string>
#include <system_error>

#include <spdlog/spdlog.h>

#include "printcheck/decode.hpp"
#include "printcheck/export_names.hpp"
#include "printcheck/png_writer.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

// Encode leaves the switch by break and shares the final return, so each path yields a name; with
// no default, compilers can warn about a new stage left out.
std::string_view bgremove_stage_json(BgRemoveStage stage) {
  switch (stage) {
    case BgRemoveStage::Load:
      return "load";
    case BgRemoveStage::Infer:
      return "infer";
    case BgRemoveStage::Compose:
      return "compose";
    case BgRemoveStage::Encode:
      break;
  }
  return "encode";
}

Result<std::optional<RoadRefusal>> check_cutout_source(const std::filesystem::path& source) {
  auto roads = read_picture_roads(source);
  if (!roads) return fail(CoreError{std::move(roads.error())});
  return roads->cutout;
}

namespace {

void report(const ColorKeyCutout& run, BgRemoveStage stage) {
  // Calling an empty std::function would throw.
  if (run.stage) run.stage(stage);
}

// Streams the PNG into the atomic write, so the compressed file never sits
// in memory whole beside the pixels.
Result<void> write_png(const std::filesystem::path& output, const RgbaImage& image) {
  std::optional<std::string> encode_error;
  std::optional<OsError> write_error;
  auto written = write_atomic_streamed(output, [&](const ChunkSink& sink) -> tl::expected<void, OsError> {
    auto encoded = encode_rgba_png_streamed(image.data, image.width, image.height, PngWriteOptions{},
                                            [&](std::string_view bytes) {
                                              auto put = sink(bytes);
                                              if (put) return true;
                                              // The sink's error is kept here because the
                                              // encoder's callback can only answer true or false.
                                              write_error = std::move(put.error());
                                              return false;
                                            });
    if (encoded) return {};
    if (write_error) return tl::unexpected(*write_error);
    encode_error = encoded.error();
    return tl::unexpected(OsError::custom(OsErrorKind::Other, "PNG: " + encoded.error()));
  });
  // An encoder failure also makes the write fail, so it is looked at first; otherwise it would
  // surface as the generic OsError made above.
  if (encode_error) return fail(CoreError{PrintError{PrintError::Encode{"PNG: " + *encode_error}}});
  if (!written) return fail(CoreError{std::move(written.error())});
  return {};
}

}  // namespace

Result<CutoutRemoved> remove_background_color_key(const ColorKeyCutout& run, CutoutSlots& slots) {
  report(run, BgRemoveStage::Load);
  // Declared before the pixels, so it is destroyed after them and the slot is freed only once
  // their memory is.
  auto lease = slots.acquire(run.cancel);
  if (!lease) return fail(CoreError{Cancelled{}});

  auto loaded = load_image_checked(run.source, file_name_text(run.source, ""), kCutoutMaxPixels,
                                   kMaxDecodeBytes, run.cancel);
  if (!loaded) return fail(CoreError{std::move(loaded.error())});
  if (picture_roads(loaded->header).cutout || !loaded->pixels)
    return fail(invalid_input_error("handleId", "Dieses Bild lässt sich nicht freistellen"));
  // The decoded pixels become the output: only alpha changes, so no copy.
  RgbaImage image = std::move(*loaded->pixels);
  loaded->pixels.reset();

  report(run, BgRemoveStage::Compose);
  // Has to precede the fill: a picture without pixels would give an empty mask, which below means
  // cancelled.
  if (image.width == 0 || image.height == 0)
    return fail(invalid_input_error("handleId", "Das Bild ist leer"));
  const KeyColour key = measure_key_colour(image, run.sample);
  const double threshold = color_key_threshold(run.tolerance);
  CutoutRemoved removed = CutoutRemoved::Part;
  {
    const std::vector<std::uint8_t> mask = fill_background_mask(image, key, threshold, run.cancel);
    if (mask.empty()) return fail(CoreError{Cancelled{}});
    removed = cut_and_soften(image, mask, key, threshold);
  }

  report(run, BgRemoveStage::Encode);
  if (auto written = write_png(run.output, image); !written) return fail(std::move(written.error()));
  return removed;
}

void prune_cutout_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;  // no folder yet
  for (const auto& entry : it) {
    std::error_code kind_ec;
    // is_regular_file follows links, so the second test is what keeps a link to a file from being
    // removed.
    if (!entry.is_regular_file(kind_ec) || entry.is_symlink(kind_ec)) continue;
    std::error_code remove_ec;
    std::filesystem::remove(entry.path(), remove_ec);
    if (remove_ec)
      spdlog::warn("Alte Freistellung {} nicht gelöscht: {}", path_text(entry.path()), remove_ec.message());
  }
}

}  // namespace veltro
