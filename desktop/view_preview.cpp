#include "view_preview.hpp"

#include <algorithm>
#include <system_error>

#include "library/box_reduce.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/png_writer.hpp"
#include "scheme_helpers.hpp"
#include "util/fs.hpp"

namespace veltro::desktop {

bool needs_view_preview(std::string_view mime, const std::optional<ImageHeader>& header) {
  if (!header) return false;
  if (mime == "image/tiff") return true;
  // The longer edge alone decides: 4096 by 4096 at 8 bits goes out as it is, 4097 by 10 is
  // converted.
  return header->bit_depth == 16 || std::max(header->width, header->height) > kViewPreviewEdge;
}

std::optional<std::string> view_preview_png(const std::filesystem::path& previews_dir,
                                            const std::filesystem::path& source, std::uint64_t size,
                                            std::optional<std::filesystem::file_time_type> modified,
                                            const ImageHeader& header) {
  // Size and modified time feed the key, so a changed source looks for another entry instead of
  // getting the old picture.
  const auto cached = previews_dir / (preview_cache_key(source, size, modified) + ".png");
  if (auto bytes = read_file(cached)) return std::move(*bytes);

  const library::PixelSize target = library::fit_within(header.width, header.height, kViewPreviewEdge);
  // The decoder may return more than the target size, so box_reduce still has to bring the pixels
  // down to it.
  auto pixels = decode_image_rgba_at_least(source, header, kMaxImagePixels, kMaxDecodeBytes, target.width,
                                           target.height);
  if (!pixels) return std::nullopt;
  const RgbaImage small = library::box_reduce(*pixels, target);
  auto png = encode_rgba_png(small.data, small.width, small.height, PngWriteOptions{});
  if (!png) return std::nullopt;
  // A failed write still sends the preview; only a stored one prunes.
  if (write_atomic(cached, *png)) prune_preview_cache(previews_dir);
  return std::move(*png);
}

}  // namespace veltro::desktop
