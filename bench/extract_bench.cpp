// Unpacking a program-sized archive (a tree of about 3,300 files and 220 MiB,
// compressible and incompressible content) as tar.xz and as zip: our
// extraction against bsdtar, GNU tar and unzip, taking turns in the same run.
// Each row carries both medians and "ours/peer", the ratio of our median to
// the peer's.
//
//   ./veltro_bench --benchmark_filter=Extract

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "install/archive.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Builds one file tree, packs it as tar.xz and as zip, and times extract_archive against a
// command-line peer on the same archive. BenchArchives does the packing once, on first use, and
// the four benchmarks share its result through archives(). Each of them passes compare() an
// archive, its kind and the start of a shell command, to which compare() appends a quoted, freshly
// emptied output folder. Only our time goes to the benchmark library; the peer's shows up in the
// counters.
std::string quote(const fs::path& path) {
  std::string out(1, '\'');
  out += path.string();
  out += '\'';
  return out;
}

// Strings together words drawn from a short list until size is reached, then cuts the last word to
// fit. The few repeated words are what makes the content compress well.
void fill_compressible(std::string& out, std::size_t size, std::mt19937_64& random) {
  static const char* const kWords[] = {"pinsel ", "ebene ", "farbe ", "kontur ", "vektor ", "render ", "\n",
                                       "0.5 ",    "1024 ",  "true ",  "{\"id\": ", "}, ",     "<node/> "};
  out.clear();
  while (out.size() < size) out += kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
  out.resize(size);
}

void fill_random(std::string& out, std::size_t size, std::mt19937_64& random) {
  out.resize(size);
  // Whole 8-byte steps only, so size should be a multiple of 8; the sizes passed in here (5 MiB,
  // 256 KiB, 2 MiB) all are.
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
  // True only if both pack commands succeeded; compare() checks it before it touches an archive.
  bool ready = false;

  BenchArchives() {
    std::string pattern = (fs::temp_directory_path() / "veltro-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    const fs::path top = dir / "src" / "programm-4.2";
    std::mt19937_64 random(7);
    std::string content;
    // Reuses content as the buffer for each file and adds to unpacked, which later serves as the
    // byte count for throughput. All draws come from one seeded generator, so reordering the calls
    // changes the tree's contents.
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
    // 100 MiB in 20 large files, alternately compressible and random.
    for (int i = 0; i < 20; ++i) write(top / "lib" / ("libgross" + std::to_string(i) + ".so"), 5u << 20, i % 2 == 0);
    // 75 MiB in 300 files, ten to a folder; every third one is random.
    for (int i = 0; i < 300; ++i) {
      write(top / "share" / ("modul" + std::to_string(i % 30)) / ("teil" + std::to_string(i) + ".dat"), 256u << 10,
            i % 3 != 0);
    }
    // Many small files, where creating files weighs more than decompressing: 30 in each of 100
    // folders, from 1024 to 32767 bytes.
    for (int i = 0; i < 3000; ++i) {
      write(top / "share" / "scripts" / ("paket" + std::to_string(i % 100)) / ("datei" + std::to_string(i) + ".py"),
            1024 + (random() % (31u << 10)), true);
    }
    write(top / "bin" / "programm", 2u << 20, false);
    fs::permissions(top / "bin" / "programm", fs::perms(0755));

    tar_xz = dir / "programm.tar.xz";
    zip = dir / "programm.zip";
    const std::string src = quote(dir / "src");
    // Both archives hold programm-4.2 as their single top folder, which is why extraction strips
    // one path component.
    ready = std::system(("tar -C " + src + " -cf - programm-4.2 | xz -T4 -2 > " + quote(tar_xz)).c_str()) == 0 &&
            std::system(("cd " + src + " && zip -qr " + quote(zip) + " programm-4.2").c_str()) == 0;
    // The source tree is no longer needed once packed; the archives lie beside it in dir and stay.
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

// An empty output folder; the previous run's writes are flushed first, so
// no run pays for the one before it.
fs::path fresh_output() {
  const fs::path out = archives().dir / "out";
  fs::remove_all(out);
  fs::create_directories(out);
  ::sync();
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty. Five values
// give the one at index 2, four give the mean of those at 1 and 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Ours and the peer take turns, each going first every other round, so a
// busy machine weighs on both alike. The reported time is ours; the counters
// hold both medians and their ratio.
void compare(benchmark::State& state, const fs::path& archive, ArtifactKind kind, const std::string& peer) {
  if (!archives().ready) {
    state.SkipWithError("archives could not be made (tar, xz, zip)");
    return;
  }
  std::vector<double> ours;
  std::vector<double> theirs;
  bool ours_first = true;
  for (auto _ : state) {
    double our_time = 0;
    for (int turn = 0; turn < 2; ++turn) {
      // With ours_first true, turn 0 is ours and turn 1 the peer's; with it false, turn 0 is the
      // peer's and turn 1 ours. Either way each side runs once per round.
      if ((turn == 0) == ours_first) {
        ExtractRequest request;
        request.archive = archive;
        request.staging = fresh_output();
        request.kind = kind;
        request.strip_components = 1;
        // 64 GiB, far above the tree's size, so this limit does not come into play.
        request.limits.max_bytes = 1ull << 36;
        const auto start = std::chrono::steady_clock::now();
        auto result = extract_archive(std::move(request));
        our_time = seconds_since(start);
        if (!result) {
          state.SkipWithError(archive_error_text(result.error()).c_str());
          return;
        }
        ours.push_back(our_time);
      } else {
        // fresh_output() runs while the command is being put together, before the clock starts, so
        // clearing and syncing are not charged to the peer. Our branch likewise calls it before
        // taking its start time.
        const std::string command = peer + " " + quote(fresh_output()) + " >/dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
          state.SkipWithError(("failed: " + command).c_str());
          return;
        }
        theirs.push_back(seconds_since(start));
      }
    }
    ours_first = !ours_first;
    // Required in every iteration by UseManualTime. It reports our extraction alone, although the
    // loop body also ran the peer.
    state.SetIterationTime(our_time);
  }
  const double our_median = median(ours);
  const double their_median = median(theirs);
  state.counters["ours_ms"] = our_median * 1000;
  state.counters["peer_ms"] = their_median * 1000;
  // Below 1 means ours was faster.
  state.counters["ours/peer"] = our_median / their_median;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives().unpacked));
}

void BM_ExtractTarXzVsBsdtar(benchmark::State& state) {
  // The peer string ends in the option that takes the target folder, -C here and -d for unzip,
  // because compare() adds the folder right behind it.
  compare(state, archives().tar_xz, ArtifactKind::TarXz,
          "bsdtar -xf " + quote(archives().tar_xz) + " --strip-components 1 -C");
}
void BM_ExtractTarXzVsGnuTar(benchmark::State& state) {
  compare(state, archives().tar_xz, ArtifactKind::TarXz,
          "tar -xJf " + quote(archives().tar_xz) + " --strip-components 1 -C");
}
void BM_ExtractZipVsBsdtar(benchmark::State& state) {
  compare(state, archives().zip, ArtifactKind::Zip, "bsdtar -xf " + quote(archives().zip) + " --strip-components 1 -C");
}
// The unzip command has no option for stripping components, so its output keeps the top folder.
void BM_ExtractZipVsUnzip(benchmark::State& state) {
  compare(state, archives().zip, ArtifactKind::Zip, "unzip -qo " + quote(archives().zip) + " -d");
}

// Five rounds give five times per side, so the median is a measured value and not a mean of two.
BENCHMARK(BM_ExtractTarXzVsBsdtar)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ExtractTarXzVsGnuTar)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ExtractZipVsBsdtar)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ExtractZipVsUnzip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
}  // namespace veltro
