#pragma once

// Everything known about installed programs as one list of views, and the
// release that counts as current for this machine.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "programs/installation_view.hpp"
#include "state/state.hpp"

namespace veltro {

struct HostPlatform {
  Os os = Os::Linux;
  Arch arch = Arch::X86_64;
};

struct ReleaseChoice {
  ReleaseSpec release;
  ArtifactSpec artifact;
  bool emulated = false;  // an x86_64 macOS artifact for an aarch64 Mac
};

// A given version selects releases equal to it (channel ignored); else a given
// channel; else lts first, then stable (preview never by default). Among the
// candidates that have an artifact for the platform the newest wins, the
// first listed on equal versions.
tl::expected<ReleaseChoice, CatalogError> select_release(const std::vector<ProgramSpec>& programs,
                                                         std::string_view program_id,
                                                         const std::optional<std::string>& version,
                                                         const std::optional<ReleaseChannel>& channel,
                                                         HostPlatform platform);

// The launcher of a stored installation: its folder joined with the launcher's
// "/"-separated relative path (AppRun before the image file).
std::filesystem::path stored_launcher_path(const StoredInstallation& stored);

// The view of an installation the application made; the launcher checked on disk.
InstallationView stored_installation_view(const StoredInstallation& stored,
                                          const std::optional<std::filesystem::path>& home);

// The application's own installations (`stored` order, staleCatalogVersion
// marked against `catalog`), then the `detected` views whose ids are not
// among them.
std::vector<InstallationView> collect_installations(const std::vector<StoredInstallation>& stored,
                                                    const std::vector<InstallationView>& detected,
                                                    const Catalog& catalog, HostPlatform platform,
                                                    const std::optional<std::filesystem::path>& home);

// What setup-scope resolution needs of one installation.
struct InstallationScopeInput {
  std::string installation_id;
  std::string program_id;
  std::filesystem::path root;
  std::optional<std::string> version;
  std::optional<std::filesystem::path> launcher_path;
  InstallSource kind = InstallSource::System;
};

// `stored` are the application's own installations: their folders and
// launchers come from the record, every other view's from its location.
std::vector<InstallationScopeInput> installation_scope_inputs(
    const std::vector<StoredInstallation>& stored, const std::optional<std::filesystem::path>& home,
    const std::vector<InstallationView>& views);

}  // namespace veltro
