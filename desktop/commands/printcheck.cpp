#include "commands/printcheck.hpp"

#include "printcheck/profiles_json.hpp"

namespace veltro::commands {

namespace {

// No brand kit is shipped with this build yet, so no garment colour is known.
Result<std::vector<GarmentColor>> no_garment_colours() { return std::vector<GarmentColor>{}; }

}  // namespace

Reply printcheck_analyze(App& app, shell::Runtime& runtime, std::string_view req_json,
                         const GarmentColours& colours) {
  auto req = read_request("printcheck_analyze", req_json, read_print_analyze_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  const PrintServices services{
      [&runtime](std::function<void()> work) { return runtime.spawn_blocking(std::move(work)).join(); }, colours};
  auto report = analyze_print_file(app, *req, services);
  if (!report) return reject(report.error());
  return print_report_json(*report);
}

Reply printcheck_analyze(App& app, shell::Runtime& runtime, std::string_view req_json) {
  return printcheck_analyze(app, runtime, req_json, no_garment_colours);
}

Reply print_profiles_list(App& app) { return print_profiles_json(print_profiles_snapshot(app)); }

}  // namespace veltro::commands
