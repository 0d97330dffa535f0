#pragma once

// The detection driver: every catalog program through the strategies of the
// running system, the findings cleaned (normalised, our own installation
// folders left out, de-duplicated, sorted) and turned into views, then the
// manual installations recognised again. Blocking; never fails.

#include <filesystem>
#include <optional>
#include <vector>

#include "catalog/catalog.hpp"
#include "detect/env.hpp"
#include "error/core_error.hpp"
#include "programs/installation_view.hpp"
#include "state/state.hpp"

namespace veltro {

// Detection on the machine `env` describes. `managed_folders` are the
// folders of the installations the application made.
std::vector<InstallationView> detect_installations(const DetectEnv& env, const Catalog& catalog,
                                                   const std::vector<std::filesystem::path>& managed_folders,
                                                   const std::vector<StoredManual>& manuals);

// The findings of one program after normalising, exclusion, de-duplication
// and sorting, before they become views.
std::vector<DetectedInstallation> clean_findings(std::vector<DetectedInstallation> findings,
                                                 const std::vector<std::string>& managed_folders, PathFlavour flavour);

// Ids: "flatpak:{location}", "manual:{program}:{short hash of location}",
// otherwise "system:{program}:{short hash of location}".
InstallationView view_from_detected(const DetectedInstallation& finding, const std::optional<std::filesystem::path>& home,
                                    PathFlavour flavour);

// Recognises a file or bundle the user chose as an installation of `program`
// (kind manual), or fails with DetectError NotRecognized.
Result<InstallationView> detect_chosen_path(const DetectEnv& env, const ProgramSpec& program,
                                            const std::filesystem::path& path);

}  // namespace veltro
