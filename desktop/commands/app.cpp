#include "commands/app.hpp"

#include "app/info.hpp"

namespace veltro::commands {

Reply app_info(App& app) { return app_info_json(build_app_info(app)); }

Reply app_close(App& app, std::string_view req_json, const CloseHooks& hooks) {
  auto req = read_request("app_close", req_json, read_app_close_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  if (auto closed = close_app(app, *req, hooks); !closed) return reject(std::move(closed.error()));
  return std::string("null");
}

}  // namespace veltro::commands
