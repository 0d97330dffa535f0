#pragma once

// Building an install plan: the release and artifact for this computer, the
// install folder, the space it needs and has, the notes for the user and the
// installations it meets. Reads the file system (free space, a partial
// download's sidecar) but writes nothing and starts nothing.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/load.hpp"
#include "detect/program_version.hpp"
#include "download/policy.hpp"
#include "error/core_error.hpp"
#include "install/plan_record.hpp"
#include "install/preview_request.hpp"
#include "platform/volume_space.hpp"
#include "programs/views.hpp"
#include "settings/settings.hpp"

namespace veltro {

// Downloads of 100 MiB and more get a note.
inline constexpr std::uint64_t kLargeDownloadBytes = 104'857'600;

// Everything one build reads, each taken once by the caller so that the whole
// build sees one catalog, one settings state and one list of installations.
struct InstallPlanInputs {
  std::shared_ptr<const LoadedCatalog> catalog;  // none: no catalog loaded
  Settings settings;
  std::vector<InstallationView> installations;  // in the programs view's order
  std::vector<std::filesystem::path> recorded_folders;  // of the installations the state records
  HostPlatform host;
  DownloadPolicy policy;
  std::filesystem::path data_dir;  // holds "downloads"
  std::optional<std::filesystem::path> home;  // for the display form of the folder
  const platform::VolumeProbe* volumes = &platform::system_volume_probe();
};

// The record of a new plan with a fresh plan id and its times; the caller
// stores it. The first failure ends the build.
Result<InstallPlanRecord> build_install_plan(const InstallPlanInputs& inputs, const InstallPreviewReq& req);

// programsRoot/programId/version, or programsRoot/macAppName for a disk image
// that names its bundle. Program id and version each must be one safe path
// component: InvalidInput with the field "programId" or "version" otherwise.
tl::expected<std::filesystem::path, InstallError> plan_target_dir(const std::filesystem::path& programs_root,
                                                                  std::string_view program_id,
                                                                  std::string_view version,
                                                                  const ArtifactSpec& artifact);

// The bytes available to the user on the volume of `path`, asked for its
// nearest existing folder (the path itself or an ancestor; an empty path is
// "."). A failed query is IoError metadata on that folder.
tl::expected<std::uint64_t, IoError> available_space(const std::filesystem::path& path,
                                                     const platform::VolumeProbe& volumes);

// `base` joined with one file name given as UTF-8 text.
std::filesystem::path path_join(const std::filesystem::path& base, std::string name);

// The first installation of the program that this application made.
std::optional<InstallationView> find_replaced_installation(const std::vector<InstallationView>& installations,
                                                           std::string_view program_id);

// Every installation of the program, of any kind, in the given order.
std::vector<InstallationView> installations_of_program(const std::vector<InstallationView>& installations,
                                                       std::string_view program_id);

// The newest version among all releases of the program whose version parses,
// whatever their channel and platforms.
std::optional<ProgramVersion> newest_release_version(const ProgramSpec& program);

}  // namespace veltro
