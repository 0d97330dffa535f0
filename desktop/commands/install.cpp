#include "commands/install.hpp"

#include "app/install_ops.hpp"
#include "events.hpp"
#include "install/plan_json.hpp"
#include "install/start_request.hpp"
#include "programs/installation_view.hpp"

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

Reply install_start(App& app, shell::Runtime& runtime, std::string_view req_json, const shell::Channel& on_event,
                    const InstallDiskOps& disk) {
  auto req = read_request("install_start", req_json, deserialize_install_start_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  const BlockingSubmit blocking = [&runtime](std::function<void()> work) {
    (void)runtime.spawn_blocking(std::move(work));
  };
  auto installed = start_install(app, *req, shell::install_event_channel_sink(on_event), blocking, disk);
  if (!installed) return reject(installed.error());
  return installation_view_json(*installed);
}

}  // namespace veltro::commands
