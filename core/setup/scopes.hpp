#pragma once

// Which folders a pack is applied to: every installation of the pack's
// program is mapped to a scope with its target roots, or the one per-user
// fonts scope for a pack tied to no program. A pure computation over a
// snapshot of the environment; nothing is created or tested on disk, so the
// Windows and macOS rules are exercised on any system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/views.hpp"  // InstallationScopeInput
#include "setup/pack.hpp"
#include "setup/scope.hpp"

namespace veltro {

// The per-user folders the rules are built from; a missing value stays unset.
struct ScopeEnv {
  Os os = Os::Linux;
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> appdata;        // Windows roaming
  std::optional<std::filesystem::path> local_appdata;  // Windows local
  std::optional<std::filesystem::path> xdg_config_home;
  std::optional<std::filesystem::path> xdg_data_home;
  std::optional<std::filesystem::path> inkscape_profile_dir;  // $INKSCAPE_PROFILE_DIR
  std::filesystem::path state_dir;  // the application data folder
};

std::optional<std::filesystem::path> flatpak_app_dir(const ScopeEnv& env, std::string_view app_id);
std::optional<std::filesystem::path> mac_app_support_dir(const ScopeEnv& env);
std::optional<std::filesystem::path> scope_data_dir(const ScopeEnv& env);

// short_hash of "{program or -}|{kind variant}|{root}={folder}|..." in RootKind order.
std::string make_setup_scope(const std::optional<std::string>& program_id, ScopeKind kind,
                             const std::map<RootKind, std::filesystem::path>& roots);

// Scopes in the order of their first installation; installations with the
// same folders share one scope.
std::vector<ResolvedScope> resolve_setup_scopes(const SetupPack& pack,
                                                const std::vector<InstallationScopeInput>& candidates,
                                                const ScopeEnv& env);

}  // namespace veltro
