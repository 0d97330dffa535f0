/*
 * Gathers the catalog, the stored folders and the manual entries from the App and hands them to
 * the detection driver.
 */
#include "app/detect_ops.hpp"

namespace veltro {

std::vector<InstallationView> detect_installations(App& app) {
  const auto loaded = app.catalog.current();
  const auto managed = app.state.read([](const PersistedState& s) {
    std::vector<std::filesystem::path> folders;
    for (const auto& installation : s.installations) folders.push_back(installation.path);
    return folders;
  });
  const auto manuals = app.state.read([](const PersistedState& s) { return s.manual_installations; });
  // Stands in while no catalog is loaded, so detection still runs over the stored and manual
  // entries.
  static const Catalog kEmpty;
  const Catalog& catalog = loaded && loaded->catalog ? *loaded->catalog : kEmpty;
  return detect_installations(*app.detect_env, catalog, managed, manuals);
}

}  // namespace veltro
