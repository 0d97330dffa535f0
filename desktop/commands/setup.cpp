#include "commands/setup.hpp"

#include "app/setup_ops.hpp"
#include "setup/requests.hpp"

namespace veltro::commands {

Reply setup_packs_list(App& app) {
  json::Writer w;
  w.begin_array();
  for (const auto& status : list_pack_statuses(app)) write_pack_status(w, status);
  w.end_array();
  return w.take();
}

Reply setup_status(App& app, std::string_view req_json) {
  auto req = read_request("setup_status", req_json, read_setup_status_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto status = pack_status_for(app, req->pack_id);
  if (!status) return reject(status.error());
  return serialize_pack_status(*status);
}

Reply setup_preview(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("setup_preview", req_json, read_setup_preview_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto built = runtime
                   .spawn_blocking([&app, req = std::move(*req)] { return preview_setup(app, req.pack_id, req.scope_id); })
                   .join();
  if (!built) return reject(new_internal_error("Aufgabe abgebrochen: " + built.error()));
  if (!*built) return reject(built->error());
  return serialize_setup_plan(**built);
}

}  // namespace veltro::commands
