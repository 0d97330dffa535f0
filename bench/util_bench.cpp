// Throughput of file hashing and the cost of one file-handle registration.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "files/handles.hpp"
#include "util/hash.hpp"

namespace {

namespace fs = std::filesystem;

// A fresh folder with the files the benchmarks read, removed at exit.
struct BenchFiles {
  fs::path dir;
  fs::path big;    // 64 MiB of varied bytes
  fs::path image;  // a small PNG-looking file

  BenchFiles() {
    std::string pattern = (fs::temp_directory_path() / "veltro-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;

    big = dir / "gross.bin";
    std::ofstream out(big, std::ios::binary);
    std::string chunk(1024 * 1024, '\0');
    for (int block = 0; block < 64; ++block) {
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 131 + block) & 0xFF);
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    out.close();

    image = dir / "bild.png";
    std::ofstream(image, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(4096, '\0');
  }
  ~BenchFiles() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BenchFiles& files() {
  static BenchFiles instance;
  return instance;
}

void BM_Sha256File64MiB(benchmark::State& state) {
  const fs::path& path = files().big;
  for (auto _ : state) {
    auto digest = veltro::sha256_file_hex(path);
    if (!digest) state.SkipWithError("hashing failed");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * 1024 * 1024);
}
BENCHMARK(BM_Sha256File64MiB)->Unit(benchmark::kMillisecond);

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
  auto info = veltro::register_file_handle(registry, files().image, veltro::FileSource::Dialog);
  if (!info) {
    state.SkipWithError("registration failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(veltro::lookup_file_handle(registry, info->id));
}
BENCHMARK(BM_LookupFileHandle);

}  // namespace
