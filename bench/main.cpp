// The benchmark program's entry: Google Benchmark's own main, with the
// console reporter that adds the ratios against the peers. The console is
// always this reporter; machine-readable results go through
// --benchmark_out=FILE --benchmark_out_format=json.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "peer_ratio.hpp"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  veltro::bench::PeerRatioReporter reporter(::isatty(STDOUT_FILENO) != 0
                                                ? benchmark::ConsoleReporter::OO_Color
                                                : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
