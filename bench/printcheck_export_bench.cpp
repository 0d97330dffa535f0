// The print export of a 24-megapixel motif (6000 × 4000) to a 280 mm print
// file at 300 dpi (3307 px wide), beside libvips' command line on the same
// image in one run:
//   - the resampler alone: ours in memory against `vips resize` with the
//     Lanczos-3 kernel between vips' own memory-mapped .v files;
//   - end to end: our whole export (decode, analysis, resampling, fixes,
//     colour conversion to Adobe RGB, PNG with profile, sidecar, and the
//     check of the written file) against `vips resize` from PNG to PNG.
//
//   ./veltro_bench --benchmark_filter=PrintExport

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <png.h>

#include "bench_folder.hpp"
#include "peer_ratio.hpp"
#include "printcheck/export.hpp"
#include "printcheck/export_pipeline.hpp"

namespace {

namespace fs = std::filesystem;
using veltro::RgbaImage;

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
constexpr std::uint32_t kTargetWidth = 3307;  // 280 mm at 300 dpi
constexpr std::uint32_t kTargetHeight = 2205;
constexpr double kScale = static_cast<double>(kTargetWidth) / kWidth;

// Opaque artwork with gradients and detail, a soft shadow band and a
// semi-transparent corner; every edge pixel visible, so the crop is the image.
const RgbaImage& motif() {
  static const RgbaImage image = [] {
    RgbaImage out{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4)};
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t* p = out.data.data() + (std::size_t{y} * kWidth + x) * 4;
        p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
        p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
        const bool shadow = y >= 3400 && y < 3700;
        const bool corner = x < 500 && y < 500;
        p[3] = shadow ? 128 : corner ? 60 : 255;
      }
    }
    return out;
  }();
  return image;
}

struct Files {
  veltro::bench::BenchFolder dir{"veltro-bench-export"};
  fs::path png, vips_in;
  bool vips = false;

  Files() {
    const RgbaImage& image = motif();
    png = dir.path() / "motiv.png";
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = kWidth;
    out.height = kHeight;
    out.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&out, png.c_str(), 0, image.data.data(), 0, nullptr) == 0) std::abort();
    vips_in = dir.path() / "motiv.v";
    vips = std::system(("vips copy '" + png.string() + "' '" + vips_in.string() + "' >/dev/null 2>&1").c_str()) == 0;
  }
};

const Files& files() {
  static const Files instance;
  return instance;
}

void BM_PrintExportResample24MP(benchmark::State& state) {
  const RgbaImage& image = motif();
  for (auto _ : state) {
    auto out = veltro::resize_rgba(image, 0, 0, kWidth, kHeight, kTargetWidth, kTargetHeight, {});
    if (!out) {
      state.SkipWithError("resampling failed");
      break;
    }
    benchmark::DoNotOptimize(out->data.data());
  }
}

void run_vips(benchmark::State& state, const std::string& in, const std::string& out) {
  if (!files().vips) {
    state.SkipWithError("vips is not installed (libvips-tools)");
    return;
  }
  const std::string command = "vips resize '" + in + "' '" + out + "' " + std::to_string(kScale) +
                              " --kernel lanczos3 >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("vips resize failed");
      break;
    }
  }
  std::error_code ec;
  fs::remove(out, ec);
}

void BM_PrintExportVipsResize24MP(benchmark::State& state) {
  run_vips(state, files().vips_in.string(), (files().dir.path() / "out.v").string());
}

void BM_PrintExportEndToEnd24MP(benchmark::State& state) {
  const fs::path out = files().dir.path() / "druck.png";
  for (auto _ : state) {
    veltro::ExportWorkOrder order;
    order.source_path = files().png;
    order.source_name = "motiv.png";
    order.output_path = out;
    order.profile.id = "bench";
    order.profile.print_area_mm = {330, 450};
    order.profile.techniques = {veltro::PrintTechnique::Dtg};
    order.profile.target_dpi = 300;
    order.profile.alpha = veltro::AlphaRules{13, 252, 12, 2, 0.001, 0.01, veltro::RuleSeverity::Info,
                                             veltro::RuleSeverity::Error};
    order.options.planned_width_mm = 280;
    order.options.color_profile = veltro::ColorProfile::AdobeRgb;
    order.options.write_placement_json = true;
    auto outcome = veltro::run_print_export(std::move(order));
    if (!outcome || outcome->width_px != kTargetWidth) {
      state.SkipWithError("export failed");
      break;
    }
  }
}

void BM_PrintExportVipsPngToPng24MP(benchmark::State& state) {
  run_vips(state, files().png.string(), (files().dir.path() / "vips.png").string());
}

BENCHMARK(BM_PrintExportResample24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PrintExportVipsResize24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PrintExportEndToEnd24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PrintExportVipsPngToPng24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

const bool kResample =
    veltro::bench::compare_with_peer("BM_PrintExportResample24MP", "BM_PrintExportVipsResize24MP");
const bool kEndToEnd =
    veltro::bench::compare_with_peer("BM_PrintExportEndToEnd24MP", "BM_PrintExportVipsPngToPng24MP");

}  // namespace
