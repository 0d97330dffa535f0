#include "commands/install.hpp"

#include "app/install_ops.hpp"
#include "install/plan_json.hpp"

namespace veltro::commands {

Reply install_preview(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("install_preview", req_json, read_install_preview_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto built = runtime.spawn_blocking([&app, req = std::move(*req)] { return build_install_plan(app, req); }).join();
  if (!built) return reject(new_internal_error("Aufgabe abgebrochen: " + built.error()));
  if (!*built) return reject(built->error());
  return serialize_install_plan(**built);
}

Reply installation_remove(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("installation_remove", req_json, read_installation_remove_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto removed = runtime.spawn_blocking([&app, req = std::move(*req)] { return remove_installation(app, req); }).join();
  if (!removed) return reject(new_internal_error("Aufgabe abgebrochen: " + removed.error()));
  if (!*removed) return reject(removed->error());
  return std::string("null");
}

}  // namespace veltro::commands
