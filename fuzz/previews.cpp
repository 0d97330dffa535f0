// Library thumbnails taken from files' own bytes: the picture inside a
// .blend file, the embedded preview of zip-based documents and SVG drawings
// (byte 0 picks). A preview that comes out is a whole picture.

#include <array>

#include "fuzz_support.hpp"
#include "library/blend_thumbnail.hpp"
#include "library/svg_preview.hpp"
#include "library/zip_preview.hpp"

using namespace veltro;
using namespace veltro::library;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes = fuzz::text_of(data + 1, size - 1);
  // A first byte of 5 gives 5 % 3 = 2 and takes the SVG branch; 3 gives 0 and takes the blend
  // branch; 4 gives 1 and takes the zip branch.
  if (data[0] % 3 == 2) {
    const auto path = fuzz::scratch().fresh("preview") / "drawing.svg";
    fuzz::Scratch::write(path, bytes);
    if (auto image = svg_preview(path, {})) {
      fuzz::check(image->width >= 1 && image->height >= 1, "an empty SVG preview");
      // The limit holds for each edge separately and is the product of the preview edge and the
      // largest scale.
      fuzz::check(image->width <= kSvgPreviewEdge * kSvgMaxScale && image->height <= kSvgPreviewEdge * kSvgMaxScale,
                  "an SVG preview above the edge limit");
      // Widening the first factor makes the whole product 64-bit, so large edges cannot wrap it. A
      // 2 by 3 picture must hold 24 bytes.
      fuzz::check(image->data.size() == std::uint64_t{image->width} * image->height * 4,
                  "an SVG preview is not width x height x 4 bytes");
    }
  } else if (data[0] % 3 == 0) {
    // The blend reader takes the bytes directly, so this branch needs no scratch file.
    if (auto image = blend_preview(bytes)) {
      fuzz::check(image->width > 0 && image->height > 0, "an empty blend thumbnail");
      fuzz::check(image->width <= kBlendMaxEdge && image->height <= kBlendMaxEdge, "a blend thumbnail above the limit");
      fuzz::check(image->data.size() == std::uint64_t{image->width} * image->height * 4,
                  "a blend thumbnail is not width x height x 4 bytes");
    }
  } else {
    const auto path = fuzz::scratch().fresh("preview") / "doc.kra";
    fuzz::Scratch::write(path, bytes);
    // The zip reader gets two entry names to look for. No property of its result is checked here,
    // only that the call comes back.
    static constexpr std::array<std::string_view, 2> names{"preview.png", "Thumbnails/thumbnail.png"};
    (void)zip_embedded_preview(path, names);
  }
  return 0;
}
