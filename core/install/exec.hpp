#pragma once

// The install pipeline: one consented plan from download to the recorded
// installation. It downloads the artifact into the downloads folder (reusing
// an earlier complete download whose digest still matches), checks the
// publisher's signature when the catalog names one, fills the staging folder
// (archive, AppImage copy, silent installer or disk image), finds the launcher
// and hands the staging folder to the staged swap. Every step is reported on
// the event sink; hashing, signature check, unpacking, disk image, installer
// and content check run on the blocking pool while the pipeline waits.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "detect/env.hpp"
#include "download/download_file.hpp"
#include "download/http_client.hpp"
#include "error/core_error.hpp"
#include "install/events.hpp"
#include "install/plan_record.hpp"
#include "jobs/blocking.hpp"
#include "jobs/cancel.hpp"
#include "programs/installation_view.hpp"
#include "state/state.hpp"

namespace veltro {

inline constexpr std::uint32_t kProgramDownloadAttempts = 4;
inline constexpr std::chrono::milliseconds kExtractProgressTick{100};

// The pauses before the second, third and fourth download attempt.
std::vector<std::chrono::milliseconds> program_download_retry_delays();

// "zip", "7z", "tar.xz", "tar.gz", "dmg", "AppImage", "exe" (sfx7z and
// exeInstaller).
std::string_view artifact_extension(ArtifactKind kind);
// "Zip", "SevenZ", "TarXz", "TarGz", "Dmg", "AppImage", "Sfx7z", "ExeInstaller".
std::string_view stored_artifact_kind(ArtifactKind kind);

// The 32 bytes of a 64-digit hex text (either letter case); nullopt otherwise.
std::optional<Sha256Bytes> decode_sha256_text(std::string_view text);

// The downloads folder's files of one artifact, named by its sha256 text.
std::filesystem::path partial_download_path(const std::filesystem::path& downloads, const ArtifactSpec& artifact);
std::filesystem::path complete_download_path(const std::filesystem::path& downloads, const ArtifactSpec& artifact);

// The swap that moves the filled staging folder into the plan's target and
// records the installation; once it has started the run is not cancelled.
using CommitStagedInstall = std::function<tl::expected<void, InstallError>(
    const InstallPlanRecord& plan, const std::filesystem::path& staging, const StoredInstallation& installation)>;

struct InstallRunContext {
  std::filesystem::path data_dir;  // holds "downloads"
  HttpClients clients;
  std::shared_ptr<const ProcessRunner> runner;  // installers and disk images
  BlockingSubmit blocking;                      // empty: blocking steps run inline
  std::string job_id;
  CancellationToken cancel;
  InstallEventSink sink;
  bool keep_cache = false;  // downloads.keepCache of the settings snapshot
  CommitStagedInstall commit;
  std::optional<std::filesystem::path> home;  // for the view of the new installation
  std::chrono::milliseconds extract_tick = kExtractProgressTick;
};

// Runs the plan into `staging` (programsRoot/.staging/{job id}, created here)
// and answers with the view the finished event carries. On failure the
// events sent stay sent; the staging folder, journal and mount folder are the
// caller's to remove.
tl::expected<InstallationView, InstallError> run_install(const InstallRunContext& ctx, const InstallPlanRecord& plan,
                                                         const std::filesystem::path& staging);

// The mount folder of a disk-image install: programsRoot/.staging/{job id}-mnt.
std::filesystem::path dmg_mount_dir(const std::filesystem::path& programs_root, std::string_view job_id);

}  // namespace veltro
