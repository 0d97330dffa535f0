#pragma once

// The journal of an install's swap and where it and the swap's folders lie.
//
// Layout below the programs root P:
//   P/.staging/{job id}               the staging folder of one install
//   P/.staging/{job id}.journal.json  the journal of its swap
//   P/.staging/{job id}-mnt           the mount folder of a disk-image install
//   {target}.old-{unix seconds}       the previous content during the swap

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "state/state.hpp"

namespace veltro {

inline constexpr std::string_view kStagingDirName = ".staging";
inline constexpr std::string_view kJournalSuffix = ".journal.json";
inline constexpr std::string_view kMountSuffix = "-mnt";
inline constexpr std::string_view kJournalRenamed = "renamed";
inline constexpr std::string_view kJournalExtracting = "extracting";

// The journal of one swap. Every state but "renamed" means the new content
// may not be in place yet.
struct InstallJournal {
  std::string state;
  std::filesystem::path staging_dir;
  std::filesystem::path target_dir;
  std::optional<std::filesystem::path> old_dir;
  StoredInstallation installation;
  bool operator==(const InstallJournal&) const = default;
};

// P/.staging
std::filesystem::path staging_area(const std::filesystem::path& programs_root);
// P/.staging/{job id}.journal.json
std::filesystem::path install_journal_path(const std::filesystem::path& programs_root, std::string_view job_id);
// {target}.old-{seconds}, beside the target; a time before 1970 counts as 0.
std::filesystem::path old_copy_path(const std::filesystem::path& target, std::int64_t unix_seconds);

// Pretty JSON (two-space indent) with the keys state, stagingDir, targetDir,
// oldDir (null when none), installation, then one line feed. Fails only when
// a text or path is not valid UTF-8.
tl::expected<std::string, std::string> serialize_install_journal(const InstallJournal& journal);
// Strict: one object, only white space after it; oldDir may be null or absent.
json::ReadResult<InstallJournal> parse_install_journal(std::string_view text);

// Writes the journal through write_atomic (which creates P/.staging). A
// journal that cannot be written as JSON is IoError {Write, path, the reason}.
tl::expected<void, IoError> write_install_journal(const std::filesystem::path& path, const InstallJournal& journal);

}  // namespace veltro
