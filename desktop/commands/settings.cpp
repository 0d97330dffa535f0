/*
 * Connects the settings commands and the network report to their operations and writes the answers
 * as JSON.
 */
#include "commands/settings.hpp"

#include "app/network_report.hpp"

namespace veltro::commands {

// The qualified call is needed: inside this namespace the plain name finds the command itself
// first.
Reply settings_get(App& app) { return settings_to_compact_json(veltro::settings_get(app.settings)); }

Reply settings_update(App& app, std::string_view req_json) {
  auto patch = read_request("settings_update", req_json, read_settings_patch);
  if (!patch) return tl::unexpected(std::move(patch.error()));
  auto view = veltro::settings_update(app.settings, *patch);
  if (!view) return reject(view.error());
  return settings_to_compact_json(*view);
}

Reply settings_choose_dir(App& app, std::string_view req_json, FolderDialog& dialog) {
  auto req = read_request("settings_choose_dir", req_json, read_settings_choose_dir_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto view = veltro::settings_choose_dir(app.settings, dialog, req->which);
  if (!view) return reject(std::move(view.error()));
  // No choice is a success without a value, told apart from the error handled above.
  if (!*view) return std::string("null");
  return settings_to_compact_json(**view);
}

Reply network_info(App& app) { return network_info_to_json(list_network_endpoints(app)); }

}  // namespace veltro::commands
