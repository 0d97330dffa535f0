// Cost of one logging call on the caller's thread while the writer thread
// runs and appends to a real daily file: the line is formatted and enqueued,
// never written by the caller.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "bench_folder.hpp"
#include "logging.hpp"

namespace {

namespace fs = std::filesystem;
using namespace veltro::desktop;

struct BenchLogDir {
  veltro::bench::BenchFolder folder{"veltro-bench-log"};
  fs::path dir = folder.path();
};

// One logger over the writer thread for the whole run of a benchmark.
struct BenchLogger {
  BenchLogDir dir;
  std::optional<LogGuard> guard;
  std::shared_ptr<spdlog::logger> logger;
  std::optional<NonBlockingWriter> writer;

  BenchLogger() {
    auto file = DailyLogFile::open(dir.dir);
    if (!file) std::abort();
    auto parts = start_non_blocking(std::move(*file));
    logger = make_process_logger(parts.writer);
    writer = parts.writer;
    guard.emplace(std::move(parts.guard));
  }
};

void BM_LogInfoCall(benchmark::State& state) {
  BenchLogger bench;
  std::int64_t i = 0;
  for (auto _ : state) {
    bench.logger->info("Auftrag {} fertig: {} correlation_id={}", ++i, "Programm installiert", "3f2a9c");
  }
  // Lines beyond the queue's 128,000 are dropped, which is the cheaper path;
  // the counter says how much of the run that was.
  state.counters["dropped"] = static_cast<double>(bench.writer->dropped());
  bench.guard->release();
}
BENCHMARK(BM_LogInfoCall);

void BM_LogInfoCallPaced(benchmark::State& state) {
  // Waits for the disk every 10,000 lines (outside the timing), so the queue
  // never fills and every call takes the enqueue path.
  BenchLogger bench;
  std::int64_t i = 0;
  for (auto _ : state) {
    bench.logger->info("Auftrag {} fertig: {} correlation_id={}", ++i, "Programm installiert", "3f2a9c");
    if (i % 10'000 == 0) {
      state.PauseTiming();
      bench.writer->flush_and_wait(std::chrono::seconds(10));
      state.ResumeTiming();
    }
  }
  state.counters["dropped"] = static_cast<double>(bench.writer->dropped());
  bench.guard->release();
}
BENCHMARK(BM_LogInfoCallPaced);

void BM_LogDebugFiltered(benchmark::State& state) {
  BenchLogger bench;
  std::int64_t i = 0;
  for (auto _ : state) bench.logger->debug("nie im Log {}", ++i);
  bench.guard->release();
}
BENCHMARK(BM_LogDebugFiltered);

void BM_FormatLine(benchmark::State& state) {
  LineFormatter formatter;
  const spdlog::details::log_msg msg(spdlog::source_loc{"/src/core/jobs/registry.cpp", 85, "f"}, kLoggerName,
                                     spdlog::level::warn,
                                     "Auftragsverlauf nicht gespeichert: Datenträger voll");
  for (auto _ : state) {
    spdlog::memory_buf_t buf;
    formatter.format(msg, buf);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_FormatLine);

void BM_FormatLineWithoutLocation(benchmark::State& state) {
  LineFormatter formatter;
  const spdlog::details::log_msg msg(kLoggerName, spdlog::level::info, "Veltro Studio 0.1.0 startet");
  for (auto _ : state) {
    spdlog::memory_buf_t buf;
    formatter.format(msg, buf);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_FormatLineWithoutLocation);

}  // namespace
