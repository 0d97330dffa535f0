/*
 * Copies facts about the running application out of the App into plain strings and writes them as
 * one JSON object. The compact and the pretty text come from one writer function, so their keys
 * and values agree and differ only in layout.
 */
#include "app/info.hpp"

#include "error/enums.hpp"
#include "json/writer.hpp"
#include "paths/names.hpp"

namespace veltro {

std::string_view build_channel_json(BuildChannel channel) {
  switch (channel) {
    case BuildChannel::Stable: return "stable";
    case BuildChannel::Beta: return "beta";
    case BuildChannel::Dev: return "dev";
  }
  // Reached only by a value outside the enumerators; such a channel still gets a valid name
  // instead of the function ending without a return.
  return "stable";
}

AppInfo build_app_info(const App& app) {
  std::optional<std::filesystem::path> home;
  // An empty home directory is passed on as no home, not as an empty path.
  if (!app.paths.home_dir.empty()) home = app.paths.home_dir;
  // An empty OS version becomes "unbekannt", so that field is not left blank.
  return AppInfo{
      .app_version = app.app_version,
      .contract_version = std::string(kContractVersion),
      .os = std::string(json_name(app.host.os)),
      .arch = std::string(json_name(app.host.arch)),
      .os_version = app.host.os_version.empty() ? std::string("unbekannt") : app.host.os_version,
      .data_dir = display_path(app.paths.data_dir, home),
      .logs_dir = display_path(app.paths.logs_dir, home),
      .build_channel = std::string(build_channel_json(app.build_channel)),
  };
}

namespace {

std::string app_info_text(const AppInfo& info, json::Style style) {
  json::Writer w(style);
  w.begin_object();
  w.member("appVersion", info.app_version)
      .member("contractVersion", info.contract_version)
      .member("os", info.os)
      .member("arch", info.arch)
      .member("osVersion", info.os_version)
      .member("dataDir", info.data_dir)
      .member("logsDir", info.logs_dir)
      .member("buildChannel", info.build_channel);
  w.end_object();
  return w.take();
}

}  // namespace

std::string app_info_json(const AppInfo& info) { return app_info_text(info, json::Style::Compact); }

std::string app_info_pretty_json(const AppInfo& info) { return app_info_text(info, json::Style::Pretty); }

}  // namespace veltro
