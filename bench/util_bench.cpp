// The cost of one file-handle registration and of a lookup.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_folder.hpp"
#include "files/handles.hpp"

namespace {

namespace fs = std::filesystem;

// A fresh folder with the file the benchmarks register, removed at exit.
struct BenchFiles {
  // Declared before image and initialised first, so the folder exists when the constructor body
  // writes into it.
  veltro::bench::BenchFolder dir{"veltro-bench"};
  fs::path image;  // a small PNG-looking file

  BenchFiles() {
    image = dir.path() / "bild.png";
    // Writes 8 signature bytes and 4096 zeros, 4104 in all. The temporary stream closes at the end
    // of the statement, so the file is complete before it is registered.
    std::ofstream(image, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(4096, '\0');
  }
};

BenchFiles& files() {
  static BenchFiles instance;
  return instance;
}

// The same path is registered again and again in one registry that lives through all iterations.
void BM_RegisterFileHandle(benchmark::State& state) {
  const fs::path& path = files().image;
  veltro::FileHandleRegistry registry;
  for (auto _ : state) {
    auto info = veltro::register_file_handle(registry, path, veltro::FileSource::Dialog);
    if (!info) state.SkipWithError("registration failed");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_RegisterFileHandle)->Unit(benchmark::kMicrosecond);

void BM_LookupFileHandle(benchmark::State& state) {
  veltro::FileHandleRegistry registry;
  // Registering happens before the loop, so only the lookup is timed, against a registry that was
  // given one file.
  auto info = veltro::register_file_handle(registry, files().image, veltro::FileSource::Dialog);
  if (!info) {
    state.SkipWithError("registration failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(veltro::lookup_file_handle(registry, info->id));
}
BENCHMARK(BM_LookupFileHandle);

}  // namespace
