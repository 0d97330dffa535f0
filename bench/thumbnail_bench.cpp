// Library thumbnails of 50 photographs (6000 × 4000 JPEG) and of 5 large PNGs
// (6000 × 4000), ours one file after another beside vipsthumbnail of libvips
// given the same files in one run, both writing 512-pixel PNGs.
//
//   ./veltro_bench --benchmark_filter=Thumb --benchmark_repetitions=3

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "bench_folder.hpp"
#include "library/preview.hpp"
#include "peer_ratio.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/png_writer.hpp"
#include "util/fs.hpp"

namespace {

namespace fs = std::filesystem;

// One RGB picture of this size takes 6000 × 4000 × 3 = 72,000,000 bytes in memory, and one RGBA
// picture takes 96,000,000.
constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
constexpr int kPhotos = 50;
constexpr int kPngs = 5;

// Something photo-like: smooth light, edges and grain, so the coder has real
// detail to keep.
std::vector<std::uint8_t> photo_pixels(unsigned seed, int channels) {
  std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight * channels);
  // The standard fixes the output of std::mt19937, so a seed gives the same grain in every run and
  // results stay comparable.
  std::mt19937 noise(seed);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const int grain = static_cast<int>(noise() % 24);
      std::uint8_t* p = px.data() + (std::size_t{y} * kWidth + x) * channels;
      // A checkerboard of 300 × 200 pixel cells, moved sideways by 37 pixels per seed. With seed 1
      // and y = 0, x = 262 gives 299 / 300 = 0, which is even and adds 40 to green; x = 263 gives
      // 1 and adds nothing.
      const bool stripe = ((x + seed * 37) / 300 + y / 200) % 2 == 0;
      // The three sums stay below 256, so no channel wraps: red reaches 199 + 23 = 222, green 179
      // + 40 = 219 and blue 63 + 100 + 23 = 186.
      p[0] = static_cast<std::uint8_t>((x * 200 / kWidth) + grain);
      p[1] = static_cast<std::uint8_t>((y * 180 / kHeight) + (stripe ? 40 : 0));
      p[2] = static_cast<std::uint8_t>(((x ^ y) & 0x3F) + 100 + grain);
      if (channels == 4) p[3] = 255;
    }
  }
  return px;
}

// The buffer must hold kWidth × kHeight tightly packed RGB pixels, because the size comes from the
// constants and not from the vector. libjpeg's standard error handler ends the process on a fatal
// error, so no result is checked here.
void write_jpeg(const fs::path& path, const std::vector<std::uint8_t>& rgb) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before; they also install quality
  // tables, so the quality of 90 comes after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t{cinfo.next_scanline} * kWidth * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Finishing writes out the buffered rest and the end marker, so it must come before fclose.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

struct Inputs {
  veltro::bench::BenchFolder folder{"veltro-thumb-bench"};
  std::vector<fs::path> photos;
  std::vector<fs::path> pngs;
};

// Four distinct photographs, copied to fifty names; made once, in place
// (the folder is neither copied nor moved).
void make_inputs(Inputs& in) {
  fs::create_directories(in.folder.path() / "photos");
  fs::create_directories(in.folder.path() / "pngs");
  std::vector<fs::path> originals;
  // The originals lie beside the photos folder and never enter in.photos, so only the copies are
  // measured.
  for (unsigned k = 0; k < 4; ++k) {
    originals.push_back(in.folder.path() / ("original-" + std::to_string(k) + ".jpg"));
    write_jpeg(originals.back(), photo_pixels(k, 3));
  }
  for (int i = 0; i < kPhotos; ++i) {
    in.photos.push_back(in.folder.path() / "photos" / ("foto-" + std::to_string(i) + ".jpg"));
    // The index modulo 4 picks the original: foto-49 is a copy of original 1. Without an overwrite
    // option copy_file throws when the target exists, so the folder must start empty.
    fs::copy_file(originals[static_cast<std::size_t>(i) % originals.size()], in.photos.back());
  }
  for (int i = 0; i < kPngs; ++i) {
    // Seeds 10 to 14 keep these pictures different from each other and from the photographs, which
    // use 0 to 3.
    veltro::RgbaImage image{kWidth, kHeight, photo_pixels(static_cast<unsigned>(i) + 10, 4)};
    auto png = veltro::encode_rgba_png(image.data, image.width, image.height, veltro::PngWriteOptions{});
    in.pngs.push_back(in.folder.path() / "pngs" / ("bild-" + std::to_string(i) + ".png"));
    if (!png || !veltro::write_atomic(in.pngs.back(), *png)) std::abort();
  }
}

const Inputs& inputs() {
  static Inputs made;
  // The initialiser of this static runs make_inputs exactly once, after made is constructed. The
  // first call comes from a benchmark's argument list, before its timing loop starts, so making
  // the files is not measured.
  static const bool ready = (make_inputs(made), true);
  (void)ready;
  return made;
}

void ours(benchmark::State& state, const std::vector<fs::path>& files) {
  const fs::path temp = inputs().folder.path() / "ours-temp";
  for (auto _ : state) {
    for (const auto& file : files) {
      auto png = veltro::library::render_preview_png(file, temp, {});
      if (!png) {
        // The loop must be left after SkipWithError, hence the return.
        state.SkipWithError("a thumbnail failed");
        return;
      }
      benchmark::DoNotOptimize(png->data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void vips(benchmark::State& state, const std::vector<fs::path>& files) {
  const fs::path out = inputs().folder.path() / "vips-out";
  fs::create_directories(out);
  // vipsthumbnail replaces %s with the input's base name, so foto-7.jpg becomes foto-7.png in the
  // output folder. The command is put together before the loop and stays out of the measured time.
  std::string command = "vipsthumbnail --size 512 -o '" + (out / "%s.png").string() + "'";
  for (const auto& file : files) command += " '" + file.string() + "'";
  command += " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("vipsthumbnail failed (package libvips-tools)");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void BM_ThumbJpegOurs(benchmark::State& state) { ours(state, inputs().photos); }
void BM_ThumbJpegVips(benchmark::State& state) { vips(state, inputs().photos); }
void BM_ThumbPngOurs(benchmark::State& state) { ours(state, inputs().pngs); }
void BM_ThumbPngVips(benchmark::State& state) { vips(state, inputs().pngs); }

// Wall clock: the peer works in a child process.
BENCHMARK(BM_ThumbJpegOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// One iteration covers the whole list of files, so a photo run counts 50 items and a PNG run 5.
BENCHMARK(BM_ThumbJpegVips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ThumbPngOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ThumbPngVips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// These initialisers run before main. The strings repeat the function names above, so renaming a
// benchmark means changing them here too.
const bool kJpegVsVips = veltro::bench::compare_with_peer("BM_ThumbJpegOurs", "BM_ThumbJpegVips");
const bool kPngVsVips = veltro::bench::compare_with_peer("BM_ThumbPngOurs", "BM_ThumbPngVips");

}  // namespace
