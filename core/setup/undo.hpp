#pragma once

// Taking back the newest setup of a pack and scope: its files and fonts are
// rolled back where the user has not changed them and no other active setup
// owns them, its Blender extensions are removed through Blender, its manifest
// is marked undone and its backups are deleted. When a backup cannot be put
// back, the setup stays as it was, backups and all, and the error says where.
// Blocking.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "detect/env.hpp"
#include "error/core_error.hpp"
#include "setup/fonts.hpp"
#include "setup/manifest.hpp"
#include "setup/rollback.hpp"

namespace veltro {

struct SetupUndoResult {
  std::string setup_id;
  std::uint32_t restored = 0;
  std::uint32_t removed = 0;
  std::vector<std::string> kept_modified;  // display form
  std::uint32_t fonts_removed = 0;
  std::uint32_t extensions_removed = 0;
};

struct UndoContext {
  std::filesystem::path setup_dir;
  std::shared_ptr<FontRegistry> fonts;
  std::shared_ptr<const ProcessRunner> runner;
  std::optional<std::filesystem::path> home;
};

tl::expected<SetupUndoResult, SetupError> undo_setup_in(const UndoContext& ctx, std::string_view setup_id);

// The targets that active setups of other packs or other scopes still own.
ClaimedPaths claimed_by_other_setups(const std::vector<Manifest>& manifests, const Manifest& undone);

// Compact JSON, keys in the fixed order.
std::string serialize_setup_undo_result(const SetupUndoResult& result);

}  // namespace veltro
