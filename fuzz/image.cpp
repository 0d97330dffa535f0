// Image files as print checks, thumbnails and exports meet them: the header
// sniffed from the bytes, then the pixels under a pixel limit and a byte
// budget. A decoded picture has the header's size and exactly its bytes.

#include "fuzz_support.hpp"
#include "jobs/cancel.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/meta.hpp"
#include "util/image.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kPixels = 4'000'000;
  constexpr std::uint64_t kBytes = 64ull * 1024 * 1024;
  const std::string_view bytes = fuzz::text_of(data, size);
  const auto dir = fuzz::scratch().fresh("image");
  const auto path = dir / "picture";
  fuzz::Scratch::write(path, bytes);

  (void)parse_jpeg_header(bytes, size);
  (void)read_exif_resolution(bytes);
  (void)image_dimensions(path);

  const CancellationToken token;
  auto loaded = load_image_checked(path, "picture", kPixels, kBytes, token);
  if (loaded) {
    const ImageHeader& header = loaded->header;
    fuzz::check(std::uint64_t{header.width} * header.height <= kPixels, "a header above the pixel limit passed");
    if (loaded->pixels) {
      const RgbaImage& image = *loaded->pixels;
      fuzz::check(image.width == header.width && image.height == header.height,
                  "decoded pixels differ in size from the header");
      fuzz::check(image.data.size() == std::uint64_t{image.width} * image.height * 4,
                  "decoded pixels are not width x height x 4 bytes");
    }
    auto small = decode_image_rgba_at_least(path, header, kPixels, kBytes, 16, 16);
    if (small) {
      fuzz::check(small->data.size() == std::uint64_t{small->width} * small->height * 4,
                  "reduced pixels are not width x height x 4 bytes");
      fuzz::check(small->width <= header.width && small->height <= header.height,
                  "a reduced picture is larger than the header");
    }
  }
  return 0;
}
