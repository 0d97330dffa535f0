#pragma once

// Placing one planned file or configuration text at its target during an
// apply: by the planned action and the user's conflict choice, with a backup
// of the file it replaces. The journal names every file before the file is
// written, so a crash at any moment leaves nothing the roll-back cannot see.
// A single target's problem becomes a failure entry and the setup goes on;
// only a failed journal write ends it.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "setup/apply_hooks.hpp"
#include "setup/entries.hpp"
#include "setup/manifest.hpp"
#include "setup/plan.hpp"
#include "setup/requests.hpp"

namespace veltro {

enum class SourceOutcome : std::uint8_t { Skipped, Kept, Written, Failed };
using SourceOutcomes = std::map<std::string, SourceOutcome>;  // by sourceId

struct Placement {
  enum class Kind : std::uint8_t { Written, Skipped, Failed } kind = Kind::Skipped;
  std::optional<IoError> failure;  // Failed only
};

struct PlaceContext {
  std::filesystem::path setup_dir;
  const std::map<RootKind, std::filesystem::path>* roots = nullptr;  // the scope's
  SetupJournal* journal = nullptr;  // the running apply's; its entries grow here
  const ApplyHooks* hooks = nullptr;
};

// `choice` is used for a conflict only. The Io error ends the apply.
tl::expected<Placement, SetupError> place_setup_file(const PlaceContext& ctx, const PlannedOperation& op,
                                                     std::string_view content, std::optional<ConflictChoice> choice);

// Saves the target's whole content at "backups/{id}/{root}/{rel}" below the
// setup folder.
tl::expected<BackupRef, IoError> backup_existing_target(const std::filesystem::path& setup_dir,
                                                        std::string_view setup_id, RootKind root,
                                                        std::string_view rel, const std::filesystem::path& target);

ManifestEntry make_manifest_entry(const PlannedOperation& op, std::uint64_t bytes, EntryOp entry_op,
                                  std::string rel, std::optional<BackupRef> backup);

// Books a placement: the source's outcome, and a failure entry for a failure.
void record_file_outcome(const Placement& placement, const PlannedOperation& op, SourceOutcomes& outcomes,
                         std::vector<FailureEntry>& failures);

// "permission: {text}" for a permission error, "io: {text}" otherwise.
std::string setup_failure_message(const OsError& error);

}  // namespace veltro
