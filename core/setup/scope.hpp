#pragma once

// One place where a pack can be applied: an installation's per-user,
// portable, flatpak or snap folders, or the per-user fonts scope that belongs
// to no installation.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "error/enums.hpp"
#include "programs/installation_view.hpp"  // InstallSource
#include "setup/entries.hpp"

namespace veltro {

struct ResolvedScope {
  std::string scope_id;  // 12 hex digits, stable while the folders stay the same
  std::vector<std::string> installation_ids;
  std::optional<std::string> program_id;  // none for the fonts scope
  // The start file of the first installation that has one (Blender runs
  // extension installs through it).
  std::optional<std::filesystem::path> start_file;
  std::map<RootKind, std::filesystem::path> roots;  // RootKind order
  ScopeKind kind = ScopeKind::UserProfile;
  std::optional<SetupUnsupportedReason> unsupported;
  std::optional<InstallSource> install_source;  // of the first installation
  bool operator==(const ResolvedScope&) const = default;
};

}  // namespace veltro
