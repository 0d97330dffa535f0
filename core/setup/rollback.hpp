#pragma once

// Undoing what a setup wrote, from its records: fonts are unregistered, files
// it created are deleted and files it replaced come back from their backups,
// but only where the file is still exactly what the setup wrote (same
// SHA-256). A file the user changed since stays and is reported; a file that
// another active setup also owns is not touched. Nothing here fails: what
// cannot be undone is passed over, and a backup that could not be put back is
// reported so that the caller keeps it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "error/core_error.hpp"
#include "setup/entries.hpp"
#include "setup/fonts.hpp"
#include "setup/manifest.hpp"

namespace veltro {

// A replaced file whose backup did not go back.
struct UnrestoredBackup {
  std::filesystem::path target;
  IoError error;
};

struct RollbackReport {
  std::vector<std::filesystem::path> kept;  // changed by the user, in the order met
  std::uint32_t restored = 0;
  std::uint32_t removed = 0;
  std::uint32_t fonts_removed = 0;
  std::vector<UnrestoredBackup> failed;  // their backups must stay
};

using ClaimedPaths = std::set<std::filesystem::path>;

// Both lists are walked from their end, fonts before files. `roots` are the
// folders recorded with the setup, not the scope's present ones. Ends with one
// broadcast_font_change.
RollbackReport rollback_setup_entries(const std::filesystem::path& setup_dir, FontRegistry& fonts,
                                      const SetupRoots& roots, const std::vector<ManifestEntry>& entries,
                                      const std::vector<FontEntry>& font_entries,
                                      const std::optional<ClaimedPaths>& claimed);

// Deletes the temporary files that writes cut off by a crash left beside the
// entries' targets. Every atomic write of the program makes such files, so
// this is for the start only, before anything else writes.
void remove_unfinished_writes(const SetupRoots& roots, const std::vector<ManifestEntry>& entries);

// Removes the folders above a deleted file that became empty (a lone ".uuid"
// file counts as empty), up to but never including `root`.
void prune_empty_dirs(const std::filesystem::path& removed_file, const std::filesystem::path& root);

// The target of a record: its root's folder joined with rel; none when the
// root is not in the map or the rel is unsafe.
std::optional<std::filesystem::path> record_target(const SetupRoots& roots, RootKind root, std::string_view rel);

}  // namespace veltro
