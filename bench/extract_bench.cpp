// Unpacking a program-sized archive (a tree of about 3,300 files and 220 MiB,
// compressible and incompressible content) as tar.xz and as zip: our
// extraction against bsdtar, GNU tar and unzip in the same run. Each peer's
// row carries "ours/peer", the ratio of our mean time to its mean time.
//
//   ./veltro_bench --benchmark_filter=Extract

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "install/archive.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

std::string quote(const fs::path& path) {
  std::string out(1, '\'');
  out += path.string();
  out += '\'';
  return out;
}

void fill_compressible(std::string& out, std::size_t size, std::mt19937_64& random) {
  static const char* const kWords[] = {"pinsel ", "ebene ", "farbe ", "kontur ", "vektor ", "render ", "\n",
                                       "0.5 ",    "1024 ",  "true ",  "{\"id\": ", "}, ",     "<node/> "};
  out.clear();
  while (out.size() < size) out += kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
  out.resize(size);
}

void fill_random(std::string& out, std::size_t size, std::mt19937_64& random) {
  out.resize(size);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t value = random();
    std::memcpy(out.data() + i, &value, 8);
  }
}

struct BenchArchives {
  fs::path dir;
  fs::path tar_xz;
  fs::path zip;
  std::uint64_t unpacked = 0;
  bool ready = false;

  BenchArchives() {
    std::string pattern = (fs::temp_directory_path() / "veltro-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    const fs::path top = dir / "src" / "programm-4.2";
    std::mt19937_64 random(7);
    std::string content;
    const auto write = [&](const fs::path& path, std::size_t size, bool compressible) {
      fs::create_directories(path.parent_path());
      if (compressible) {
        fill_compressible(content, size, random);
      } else {
        fill_random(content, size, random);
      }
      std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
      unpacked += size;
    };
    for (int i = 0; i < 20; ++i) write(top / "lib" / ("libgross" + std::to_string(i) + ".so"), 5u << 20, i % 2 == 0);
    for (int i = 0; i < 300; ++i) {
      write(top / "share" / ("modul" + std::to_string(i % 30)) / ("teil" + std::to_string(i) + ".dat"), 256u << 10,
            i % 3 != 0);
    }
    for (int i = 0; i < 3000; ++i) {
      write(top / "share" / "scripts" / ("paket" + std::to_string(i % 100)) / ("datei" + std::to_string(i) + ".py"),
            1024 + (random() % (31u << 10)), true);
    }
    write(top / "bin" / "programm", 2u << 20, false);
    fs::permissions(top / "bin" / "programm", fs::perms(0755));

    tar_xz = dir / "programm.tar.xz";
    zip = dir / "programm.zip";
    const std::string src = quote(dir / "src");
    ready = std::system(("tar -C " + src + " -cf - programm-4.2 | xz -T4 -2 > " + quote(tar_xz)).c_str()) == 0 &&
            std::system(("cd " + src + " && zip -qr " + quote(zip) + " programm-4.2").c_str()) == 0;
    fs::remove_all(dir / "src");
  }
  ~BenchArchives() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BenchArchives& archives() {
  static BenchArchives instance;
  return instance;
}

// Mean seconds of our runs, for the peers' ratio.
double g_ours_tar_xz = 0;
double g_ours_zip = 0;

// An empty output folder; the previous run's writes are flushed first, so
// no run pays for the one before it.
fs::path fresh_output() {
  const fs::path out = archives().dir / "out";
  fs::remove_all(out);
  fs::create_directories(out);
  ::sync();
  return out;
}

void run_ours(benchmark::State& state, const fs::path& archive, ArtifactKind kind, double& mean) {
  if (!archives().ready) {
    state.SkipWithError("archives could not be made (tar, xz, zip)");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ExtractRequest request;
    request.archive = archive;
    request.staging = fresh_output();
    request.kind = kind;
    request.strip_components = 1;
    request.limits.max_bytes = 1ull << 36;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto result = extract_archive(std::move(request));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
      state.SkipWithError(archive_error_text(result.error()).c_str());
      return;
    }
  }
  mean = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives().unpacked));
}

void run_peer(benchmark::State& state, const std::string& command_before_output, double ours) {
  if (!archives().ready) {
    state.SkipWithError("archives could not be made (tar, xz, zip)");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string command = command_before_output + " " + quote(fresh_output()) + " >/dev/null 2>&1";
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double mean = total / static_cast<double>(state.iterations());
  if (ours > 0 && mean > 0) state.counters["ours/peer"] = ours / mean;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives().unpacked));
}

void BM_ExtractTarXzOurs(benchmark::State& state) {
  run_ours(state, archives().tar_xz, ArtifactKind::TarXz, g_ours_tar_xz);
}
void BM_ExtractTarXzBsdtar(benchmark::State& state) {
  run_peer(state, "bsdtar -xf " + quote(archives().tar_xz) + " --strip-components 1 -C", g_ours_tar_xz);
}
void BM_ExtractTarXzGnuTar(benchmark::State& state) {
  run_peer(state, "tar -xJf " + quote(archives().tar_xz) + " --strip-components 1 -C", g_ours_tar_xz);
}
void BM_ExtractZipOurs(benchmark::State& state) { run_ours(state, archives().zip, ArtifactKind::Zip, g_ours_zip); }
void BM_ExtractZipBsdtar(benchmark::State& state) {
  run_peer(state, "bsdtar -xf " + quote(archives().zip) + " --strip-components 1 -C", g_ours_zip);
}
void BM_ExtractZipUnzip(benchmark::State& state) {
  run_peer(state, "unzip -qo " + quote(archives().zip) + " -d", g_ours_zip);
}

BENCHMARK(BM_ExtractTarXzOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExtractTarXzBsdtar)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExtractTarXzGnuTar)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExtractZipOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExtractZipBsdtar)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExtractZipUnzip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace veltro
