#include "peer_ratio.hpp"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace veltro::bench {

namespace {

struct Pair {
  std::string ours;
  std::string peer;
};

std::vector<Pair>& pairs() {
  static std::vector<Pair> instance;
  return instance;
}

struct Timing {
  double seconds = 0;  // per iteration
  bool real_time = false;
};

// Keyed by function name and arguments: the suffixes for real time,
// repetitions and aggregates are the same on both sides of a pair.
std::map<std::string, Timing>& timings() {
  static std::map<std::string, Timing> instance;
  return instance;
}

std::string key_of(const benchmark::BenchmarkReporter::Run& run) {
  const auto& name = run.run_name;
  return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

}  // namespace

bool compare_with_peer(std::string ours, std::string peer) {
  pairs().push_back({std::move(ours), std::move(peer)});
  return true;
}

void PeerRatioReporter::ReportRuns(const std::vector<Run>& reports) {
  for (const Run& run : reports) {
    if (run.error_occurred) continue;
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (!single && !median) continue;
    // The time the table leads with: wall clock for benchmarks that wait for
    // another process, CPU time of this process otherwise.
    const bool real_time = run.run_name.time_type == "real_time";
    const double value = real_time ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    timings()[key_of(run)] = {value / benchmark::GetTimeUnitMultiplier(run.time_unit), real_time};
  }
  ConsoleReporter::ReportRuns(reports);
}

void PeerRatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  bool header = false;
  for (const Pair& pair : pairs()) {
    const auto ours = timings().find(pair.ours);
    const auto peer = timings().find(pair.peer);
    if (ours == timings().end() || peer == timings().end() || ours->second.seconds <= 0) continue;
    if (!header) {
      std::printf("\nSpeed against the peer (peer time / our time; above 1 means ours is faster):\n");
      header = true;
    }
    const char* clock = ours->second.real_time && peer->second.real_time     ? "wall clock"
                        : !ours->second.real_time && !peer->second.real_time ? "CPU time"
                                                                             : "mixed clocks";
    std::printf("  %-32s vs %-32s %6.2fx  (%s)\n", pair.ours.c_str(), pair.peer.c_str(),
                peer->second.seconds / ours->second.seconds, clock);
  }
  std::fflush(stdout);
}

}  // namespace veltro::bench
