// The colour-key cut-out of a 24-megapixel photograph-like image (6000 × 4000)
// on a plain, slightly noisy backdrop, beside ImageMagick's flood fill with
// the same fuzz from each corner, PNG to PNG, in one run. Our row also reports
// its peak memory beyond what the process held before, against the image's
// RGBA bytes.
//
//   ./veltro_bench --benchmark_filter=Cutout

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <png.h>

#include "bench_folder.hpp"
#include "bgremove/cut_out.hpp"
#include "peer_ratio.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
constexpr double kTolerance = 12;  // percent, for both
constexpr double kRgbaBytes = double{kWidth} * kHeight * 4;

// A studio shot: an off-white backdrop with sensor noise and a soft vignette,
// and in the middle a textured, shaded object with a shadow-free edge.
void write_photo(const fs::path& path) {
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(-3, 3);
  const double cx = kWidth / 2.0, cy = kHeight / 2.0, rx = 1900, ry = 1500;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t{y} * kWidth + x) * 4;
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      const double r2 = dx * dx + dy * dy;
      int r, g, b;
      if (r2 <= 1) {
        const double shade = 0.55 + 0.45 * (1 - r2);
        r = static_cast<int>((120 + 60 * std::sin(x * 0.013) + 40 * std::cos(y * 0.021)) * shade);
        g = static_cast<int>((70 + 50 * std::sin((x + y) * 0.007)) * shade);
        b = static_cast<int>((40 + 30 * std::cos(x * 0.031 - y * 0.017)) * shade);
        const int n = noise(random) * 4;
        r += n, g += n, b += n;
      } else {
        const double vignette = 1 - 0.04 * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (cx * cx + cy * cy);
        const int n = noise(random);
        r = static_cast<int>(238 * vignette) + n;
        g = static_cast<int>(236 * vignette) + n;
        b = static_cast<int>(231 * vignette) + n;
      }
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
      p[3] = 255;
    }
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = kWidth;
  out.height = kHeight;
  out.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&out, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) std::abort();
}

// ImageMagick's own binary, past any wrapper named convert.
std::string find_convert() {
  for (const char* name : {"convert-im6.q16", "magick", "convert"}) {
    if (std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0) return name;
  }
  return {};
}

struct Files {
  veltro::bench::BenchFolder dir{"veltro-bench-cutout"};
  fs::path photo;
  std::string convert = find_convert();

  Files() {
    photo = dir.path() / "foto.png";
    write_photo(photo);
  }
};

const Files& files() {
  static const Files instance;
  return instance;
}

// A field of /proc/self/status in KiB, or -1.
long status_kib(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

// Sets the peak resident size back to the current one; false where the
// system does not allow it.
bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out);
}

void BM_CutoutColorKey24MP(benchmark::State& state) {
  const Files& f = files();
  const fs::path out = f.dir.path() / "ours.png";
  veltro::CutoutSlots slots(1);
  double peak_extra_kib = 0;
  for (auto _ : state) {
    const bool measured = reset_peak();
    const long before = status_kib("VmRSS:");
    veltro::ColorKeyCutout run;
    run.source = f.photo;
    run.output = out;
    run.tolerance = kTolerance;
    run.sample = veltro::ColorKeySample::Corners;
    auto done = veltro::remove_background_color_key(run, slots);
    if (!done) {
      state.SkipWithError("cut-out failed");
      break;
    }
    const long peak = status_kib("VmHWM:");
    if (measured && before >= 0 && peak >= before) {
      peak_extra_kib = std::max(peak_extra_kib, static_cast<double>(peak - before));
    }
  }
  state.counters["peak_MiB"] = peak_extra_kib / 1024.0;
  state.counters["peak_vs_rgba"] = peak_extra_kib * 1024.0 / kRgbaBytes;
}

void BM_CutoutImageMagickFloodfill24MP(benchmark::State& state) {
  const Files& f = files();
  if (f.convert.empty()) {
    state.SkipWithError("ImageMagick is not installed (imagemagick)");
    return;
  }
  const fs::path out = f.dir.path() / "magick.png";
  std::ostringstream command;
  command << f.convert << " '" << f.photo.string() << "' -alpha set -fuzz " << kTolerance << "% -fill none";
  for (const auto& [x, y] :
       {std::pair{0u, 0u}, {kWidth - 1, 0u}, {0u, kHeight - 1}, {kWidth - 1, kHeight - 1}}) {
    command << " -draw 'color " << x << "," << y << " floodfill'";
  }
  command << " '" << out.string() << "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.str().c_str()) != 0) {
      state.SkipWithError("convert failed");
      break;
    }
  }
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  state.counters["peak_MiB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
  state.counters["peak_vs_rgba"] = static_cast<double>(children.ru_maxrss) * 1024.0 / kRgbaBytes;
}

BENCHMARK(BM_CutoutColorKey24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CutoutImageMagickFloodfill24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

const bool kCutout =
    veltro::bench::compare_with_peer("BM_CutoutColorKey24MP", "BM_CutoutImageMagickFloodfill24MP");

}  // namespace
