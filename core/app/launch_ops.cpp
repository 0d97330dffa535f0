/*
 * Launches an installation after adding what the App holds: its stored record, the home directory
 * and the host system.
 */
#include "app/launch_ops.hpp"

namespace veltro {

Result<LaunchRecord> launch_installation(App& app, const InstallationView& installation,
                                         const std::vector<std::filesystem::path>& files, LaunchMode mode) {
  auto stored = app.state.read([&](const PersistedState& s) -> std::optional<StoredInstallation> {
    for (const auto& i : s.installations) {
      if (i.id == installation.id) return i;
    }
    // No match is not an error: the launch then gets no stored record and goes ahead.
    return std::nullopt;
  });
  const auto home = app.detect_env ? app.detect_env->system_dirs.home : std::nullopt;
  return launch_installation(installation, stored, home, app.host.os, files, mode);
}

}  // namespace veltro
