// Throughput of file hashing on a 1 GiB file in the page cache, side by side
// with `openssl dgst -sha256` and `sha256sum` on the same file.
//
//   ./veltro_bench --benchmark_filter=Sha256 --benchmark_repetitions=5

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_folder.hpp"
#include "peer_ratio.hpp"
#include "util/hash.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kFileSize = 1024ll * 1024 * 1024;

// The file in a fresh temporary folder, written and synced once so that the
// runs read it from the page cache without writeback going on; removed at exit.
struct HashedFile {
  veltro::bench::BenchFolder dir{"veltro-bench-hash"};
  fs::path path;
  std::string digest;

  HashedFile() {
    path = dir.path() / "ein-gib.bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::vector<unsigned char> chunk(1024 * 1024);
    for (std::int64_t block = 0; block < kFileSize / static_cast<std::int64_t>(chunk.size()); ++block) {
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>((i * 131 + block) & 0xFF);
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
    digest = veltro::sha256_file_hex(path).value();  // also brings every page into the cache
  }
};

HashedFile& hashed_file() {
  static HashedFile instance;
  return instance;
}

void BM_Sha256File1GiB(benchmark::State& state) {
  const HashedFile& file = hashed_file();
  for (auto _ : state) {
    auto digest = veltro::sha256_file_hex(file.path);
    if (!digest || *digest != file.digest) {
      state.SkipWithError("hashing failed");
      break;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// A peer's command line run through the shell, its output thrown away; the
// first run of each checks that the output holds our digest.
void run_peer(benchmark::State& state, const std::string& program) {
  const HashedFile& file = hashed_file();
  const std::string command = program + " '" + file.path.string() + "'";
  {
    std::FILE* out = ::popen(command.c_str(), "r");
    std::string text(256, '\0');
    const std::size_t n = out != nullptr ? std::fread(text.data(), 1, text.size(), out) : 0;
    if (out == nullptr || ::pclose(out) != 0 || text.substr(0, n).find(file.digest) == std::string::npos) {
      state.SkipWithError((program + " failed or gave another digest").c_str());
      return;
    }
  }
  const std::string quiet = command + " > /dev/null";
  for (auto _ : state) {
    if (std::system(quiet.c_str()) != 0) {
      state.SkipWithError((program + " failed").c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_Sha256OpensslDgst(benchmark::State& state) { run_peer(state, "openssl dgst -sha256"); }
void BM_Sha256Sha256sum(benchmark::State& state) { run_peer(state, "sha256sum"); }

// Wall clock throughout: the peers' work happens in a child process.
BENCHMARK(BM_Sha256File1GiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256OpensslDgst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool kVsOpenssl = veltro::bench::compare_with_peer("BM_Sha256File1GiB", "BM_Sha256OpensslDgst");
const bool kVsSha256sum = veltro::bench::compare_with_peer("BM_Sha256File1GiB", "BM_Sha256Sha256sum");

}  // namespace
