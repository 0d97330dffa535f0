#pragma once

// The facts about the running application that the settings page, the
// onboarding and the diagnostics archive show.

#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace veltro {

// The version of the contract between front end and back end.
inline constexpr std::string_view kContractVersion = "0.3.0";

struct AppInfo {
  std::string app_version;
  std::string contract_version;
  std::string os;
  std::string arch;
  std::string os_version;
  std::string data_dir;  // display form
  std::string logs_dir;  // display form
  std::string build_channel;

  bool operator==(const AppInfo&) const = default;
};

std::string_view build_channel_json(BuildChannel channel);

// Reads only fields of App fixed at start-up: no lock, no failure.
AppInfo build_app_info(const App& app);

// {"appVersion","contractVersion","os","arch","osVersion","dataDir","logsDir","buildChannel"}.
std::string app_info_json(const AppInfo& info);
// The same object pretty, with a two-space indent.
std::string app_info_pretty_json(const AppInfo& info);

}  // namespace veltro
