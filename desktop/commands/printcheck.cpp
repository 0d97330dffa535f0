#include "commands/printcheck.hpp"

#include "app/brand_ops.hpp"
#include "printcheck/profiles_json.hpp"

namespace veltro::commands {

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
  // The first load of the brand kit reads files, so it goes to the blocking pool.
  const GarmentColours colours = [&app, &runtime]() -> Result<std::vector<GarmentColor>> {
    auto joined = runtime.spawn_blocking([&app] { return brand_garment_colours(app); }).join();
    if (!joined) return fail(CoreError{CoreError::Internal{"Aufgabe abgebrochen: " + joined.error()}});
    return std::move(*joined);
  };
  return printcheck_analyze(app, runtime, req_json, colours);
}

Reply print_profiles_list(App& app) { return print_profiles_json(print_profiles_snapshot(app)); }

}  // namespace veltro::commands
