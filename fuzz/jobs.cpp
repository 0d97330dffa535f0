// The job history as it is kept between runs: any text reads or is refused;
// what reads writes back as the same records.

#include "fuzz_support.hpp"
#include "jobs/records.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto history = read_job_history(fuzz::text_of(data, size));
  if (!history) return 0;
  auto again = read_job_history(job_history_to_json(*history));
  fuzz::check(again.has_value(), "a written job history does not read back");
  fuzz::check(*again == *history, "a written job history reads back changed");
  prune_job_history(*history);
  return 0;
}
