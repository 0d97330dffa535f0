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
#include "setup/entries.hpp"

namespace veltro {

struct ResolvedScope {
  std::string scope_id;  // 12 hex digits, stable while the folders stay the same
  std::vector<std::string> installation_ids;
  std::optional<std::string> program_id;  // none for the fonts scope
  std::optional<std::filesystem::path> blender_exe;
  std::map<RootKind, std::filesystem::path> roots;
  ScopeKind kind = ScopeKind::UserProfile;
  std::optional<SetupUnsupportedReason> unsupported;
  bool operator==(const ResolvedScope&) const = default;
};

}  // namespace veltro
