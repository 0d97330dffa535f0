#pragma once

// Benchmarks of ours that have a peer doing the same work (a command-line
// tool or another library) name the pair here; after the run the time of
// each pair whose two sides both ran is printed as a ratio.

#include <string>

#include <benchmark/benchmark.h>

namespace veltro::bench {

// Names as the console shows them without the run suffixes, for example
// "BM_JsonWriteRecords/0". Returns true, to initialize a namespace-scope
// constant next to the two benchmarks.
bool compare_with_peer(std::string ours, std::string peer);

// The console reporter that also keeps each benchmark's time (the median
// when repeated) and prints the registered ratios at the end.
class PeerRatioReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& reports) override;
  void Finalize() override;
};

}  // namespace veltro::bench
