// The print check on a 120-megapixel image: the pixel scan on 1, 2, 4 and 8
// bands beside a plain read of the same bytes (the memory bandwidth floor),
// and our PNG and JPEG decoding beside the libraries' own minimal decode
// loops (libpng's simplified reader, libjpeg's scanline loop).
//
//   ./veltro_bench --benchmark_filter=Print --benchmark_repetitions=3

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "bench_folder.hpp"
#include "peer_ratio.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/scan.hpp"

namespace {

namespace fs = std::filesystem;
using veltro::RgbaImage;

// 12,000 × 10,000 is 120,000,000 pixels, so the RGBA buffer the benchmarks share holds 480,000,000
// bytes.
constexpr std::uint32_t kWidth = 12'000;
constexpr std::uint32_t kHeight = 10'000;

// The reference scan and the timed scans must run under identical rules, or their results could
// not be compared for equality.
veltro::AlphaRules builtin_alpha() {
  return veltro::AlphaRules{13, 252, 12, 2, 0.001, 0.01, veltro::RuleSeverity::Info, veltro::RuleSeverity::Error};
}

// A motif as designs have them: transparent surroundings, an opaque block
// with an anti-aliased rim, a soft shadow and a few faint specks.
const RgbaImage& motif() {
  // Built on the first call and kept until the program ends; callers fetch it before their timing
  // loops, so the fill is never measured.
  static const RgbaImage image = [] {
    RgbaImage out{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4, 0)};
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      std::uint8_t* row = out.data.data() + std::size_t{y} * kWidth * 4;
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t* p = row + std::size_t{x} * 4;
        // Upper bounds are exclusive: the block covers 9000 × 8000 pixels, 60 % of the image.
        const bool inside = x >= 1500 && x < 10500 && y >= 1000 && y < 9000;
        const bool rim = inside && (x == 1500 || x == 10499 || y == 1000 || y == 8999);
        // The shadow lies directly below the block and reaches 200 pixels past its right edge.
        const bool shadow = !inside && x >= 1500 && x < 10700 && y >= 9000 && y < 9200;
        // The cast keeps the low eight bits, so x = 300 stores 44. Colour is written even where
        // alpha ends up 0.
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>(x ^ y);
        // The rim is tested first because its pixels also count as inside. Outside block and
        // shadow, a speck appears where the sum divides by 9973: in row 0 that is x = 0 and x =
        // 9973.
        p[3] = rim ? 100 : inside ? 255 : shadow ? 128 : ((x * 7 + y * 13) % 9973 == 0 ? 5 : 0);
      }
    }
    return out;
  }();
  return image;
}

void BM_PrintScan120MP(benchmark::State& state) {
  const RgbaImage& image = motif();
  const auto processors = static_cast<unsigned>(state.range(0));
  // Computed once per run, ahead of the timing, as the result every band count has to reproduce.
  const veltro::PixelStats reference = veltro::scan_pixels(image, builtin_alpha(), std::nullopt, 1);
  for (auto _ : state) {
    const veltro::PixelStats stats = veltro::scan_pixels(image, builtin_alpha(), std::nullopt, processors);
    // A mismatch ends the run with an error, and the reporter then leaves it out of the ratios.
    if (!(stats == reference)) {
      state.SkipWithError("result differs from the one-band scan");
      break;
    }
    benchmark::DoNotOptimize(stats);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.data.size()));
}

// Every byte once, eight at a time.
void BM_PrintMemoryRead120MP(benchmark::State& state) {
  const RgbaImage& image = motif();
  const auto* words = reinterpret_cast<const std::uint64_t*>(image.data.data());
  // 480,000,000 bytes make 60,000,000 words with no remainder.
  const std::size_t n = image.data.size() / 8;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += words[i];
    // Without this use of the sum the compiler could drop the whole read loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.data.size()));
}

struct EncodedFiles {
  veltro::bench::BenchFolder dir{"veltro-bench-print"};
  fs::path png, jpeg;

  EncodedFiles() {
    const RgbaImage& image = motif();
    png = dir.path() / "motiv.png";
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = kWidth;
    out.height = kHeight;
    out.format = PNG_FORMAT_RGBA;
    // The row stride of 0 tells libpng that the rows are tightly packed, as they are in the motif.
    if (png_image_write_to_file(&out, png.c_str(), 0, image.data.data(), 0, nullptr) == 0) std::abort();

    jpeg = dir.path() / "motiv.jpg";
    std::FILE* file = std::fopen(jpeg.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before the compressor is created, since creation itself
    // can report errors through it.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 4;
    c.in_color_space = JCS_EXT_RGBA;
    // The defaults depend on the input colour space, so they come after it, and before the
    // quality, which they would otherwise reset.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < kHeight) {
      // libjpeg advances next_scanline with each row written, which moves this pointer on; the
      // cast only satisfies the non-const row type.
      JSAMPROW row = const_cast<JSAMPROW>(image.data.data() + std::size_t{c.next_scanline} * kWidth * 4);
      jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing writes out the remaining buffered data, so it must precede the destroy and the
    // close.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(file);
  }
};

const EncodedFiles& files() {
  // Both files are encoded on first use, while a benchmark is still fetching its path and before
  // its loop starts.
  static const EncodedFiles instance;
  return instance;
}

void decode_ours(benchmark::State& state, const fs::path& path) {
  for (auto _ : state) {
    auto loaded = veltro::load_image_checked(path, "motiv", veltro::kMaxImagePixels, veltro::kMaxDecodeBytes, {});
    // A load that succeeds but carries no pixels counts as a failure too.
    if (!loaded || !loaded->pixels) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(loaded->pixels->data.data());
  }
}

void BM_PrintDecodePng120MP(benchmark::State& state) { decode_ours(state, files().png); }
void BM_PrintDecodeJpeg120MP(benchmark::State& state) { decode_ours(state, files().jpeg); }

void BM_PrintLibpngSimplified120MP(benchmark::State& state) {
  const fs::path& path = files().png;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
      state.SkipWithError("libpng failed");
      break;
    }
    // Reading the header fills in the file's own format; overriding it afterwards requests RGBA,
    // and the buffer size below is derived from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> out(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) {
      state.SkipWithError("libpng failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_PrintLibjpegLoop120MP(benchmark::State& state) {
  const fs::path& path = files().jpeg;
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file);
    jpeg_read_header(&d, TRUE);
    // Must sit between reading the header, which sets a default, and starting the decompression,
    // which fixes the output layout.
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    // The output dimensions are valid only once decompression has started. Allocating and zeroing
    // the buffer is part of each timed iteration.
    std::vector<std::uint8_t> out(std::size_t{d.output_width} * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.data() + std::size_t{d.output_scanline} * d.output_width * 4;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(file);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_PrintMemoryRead120MP)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each argument becomes part of the reported name, for example BM_PrintScan120MP/8. Wall clock is
// used on both sides of every pair here, so the ratios compare like with like.
BENCHMARK(BM_PrintScan120MP)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintDecodePng120MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PrintLibpngSimplified120MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PrintDecodeJpeg120MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PrintLibjpegLoop120MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The names must match function and argument exactly, without the real-time suffix. The peer does
// less work here: a read of 40 ms against a scan of 80 ms would print 0.50x.
const bool kScan1 = veltro::bench::compare_with_peer("BM_PrintScan120MP/1", "BM_PrintMemoryRead120MP");
const bool kScan8 = veltro::bench::compare_with_peer("BM_PrintScan120MP/8", "BM_PrintMemoryRead120MP");
const bool kPng = veltro::bench::compare_with_peer("BM_PrintDecodePng120MP", "BM_PrintLibpngSimplified120MP");
const bool kJpeg = veltro::bench::compare_with_peer("BM_PrintDecodeJpeg120MP", "BM_PrintLibjpegLoop120MP");

}  // namespace
