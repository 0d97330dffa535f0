// Download throughput: a 256 MiB body from the in-process HTTPS server on
// 127.0.0.1, fetched by download_file (write, fsync, SHA-256 check, rename)
// and, side by side, by the curl command line followed by sha256sum.
//
//   ./veltro_bench --benchmark_filter=Download

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core/download/test_server.hpp"
#include "download/download_file.hpp"

namespace veltro {
namespace {

// Two benchmarks fetch the same /big route over HTTPS and share one BenchSetup, which owns the
// random body, its SHA-256, the running server and a scratch folder. One runs download_file in
// this process, the other hands curl and sha256sum to a shell. Both delete the finished file with
// the clock paused, so the next iteration starts without it, and both report bytes per second from
// kBodySize.
constexpr std::size_t kBodySize = 256u * 1024u * 1024u;
constexpr std::size_t kServeStep = 1024u * 1024u;

struct BenchSetup {
  std::string body;
  Sha256Bytes digest{};
  // Declared after body, so it is destroyed before it: the route's handlers read body through a
  // captured this and must not outlive it.
  test::TestHttpsServer server;
  std::filesystem::path dir;

  BenchSetup() {
    body.resize(kBodySize);
    std::mt19937_64 random(42);
    // Eight bytes per draw; kBodySize is a multiple of 8, so no tail stays unfilled. The fixed
    // seed gives the same body in every run.
    for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
      const std::uint64_t value = random();
      std::memcpy(body.data() + i, &value, 8);
    }
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest.data());
    server.routes().Get("/big", [this](const httplib::Request&, httplib::Response& res) {
      // httplib calls the provider again with the advanced offset until the whole length is sent.
      // At 1 MiB per call, the full 256 MiB take 256 calls.
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 sink.write(body.data() + offset, std::min(length, kServeStep));
                                 return true;
                               });
    });
    server.start();
    std::string pattern = (std::filesystem::temp_directory_path() / "veltro-bench-XXXXXX").string();
    // mkdtemp writes the chosen name into pattern itself, so dir can be set only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
  }
  ~BenchSetup() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call, so a run whose filter leaves out both downloads never generates or
// hashes the body.
BenchSetup& setup() {
  static BenchSetup instance;
  return instance;
}

void BM_DownloadFileWithDigest(benchmark::State& state) {
  auto& s = setup();
  auto log = std::make_shared<RequestLog>(s.dir / "network-log.json");
  const HttpClients clients =
      s.server.clients(std::make_shared<const DownloadPolicy>(builtin_download_policy()), log);
  DownloadRequest request;
  request.url = *parse_url("https://download.blender.org/big");
  request.part_path = s.dir / "ours.bin.part";
  request.dest_path = s.dir / "ours.bin";
  request.label = "bench";
  request.expected_size = kBodySize;
  request.expected_sha256 = s.digest;
  CancellationToken token;
  for (auto _ : state) {
    auto outcome = download_file(clients, request, {}, token);
    if (!outcome) {
      state.SkipWithError(download_error_text(outcome.error().error()).c_str());
      break;
    }
    state.PauseTiming();
    std::filesystem::remove(request.dest_path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBodySize));
}

void BM_DownloadCurlCommandLine(benchmark::State& state) {
  auto& s = setup();
  const auto file = s.dir / "cli.bin";
  // The URL keeps the public host name while --connect-to sends the connection to the local port;
  // -k accepts the server's certificate unchecked. With && a failure of either program makes the
  // exit status non-zero.
  const std::string command =
      "curl -sS -k --connect-to download.blender.org:443:127.0.0.1:" + std::to_string(s.server.port()) +
      " https://download.blender.org/big -o '" + file.string() + "' && sha256sum '" + file.string() +
      "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl or sha256sum failed");
      break;
    }
    state.PauseTiming();
    std::filesystem::remove(file);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBodySize));
}

// Wall clock, since much of the work happens in server threads or in child processes, outside the
// benchmark thread's CPU time.
BENCHMARK(BM_DownloadFileWithDigest)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DownloadCurlCommandLine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace veltro
