#pragma once

// The last step of every install: the staged program folder is swapped into
// its installation folder under a journal, so that a process stop at any
// point leaves something the next start can finish or roll back, and the
// installation is recorded in state.json. Also the clean-up of a failed run.
//
// Layout below the programs root P:
//   P/.staging/{job id}               the staging folder of one install
//   P/.staging/{job id}.journal.json  the journal of its swap
//   P/.staging/{job id}-mnt           the mount folder of a disk-image install
//   {target}.old-{unix seconds}       the previous content during the swap

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "install/plan_record.hpp"
#include "json/reader.hpp"
#include "state/state.hpp"
#include "util/fs.hpp"

namespace veltro::platform {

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

// What a swap needs of the running install: its job id and the App's state.
struct SwapContext {
  std::string_view job_id;
  StateStore& state;
};

// Moves `staging` into the record's target folder and records `installation`
// in the state (replacing an entry with its id, preferred only when the
// program has none). A program running from the target: ProgramRunning,
// nothing written. Later failures are InstallError Io, leaving the journal
// for install_start's clean-up or the next start's recovery.
tl::expected<void, InstallError> commit_staged_install(const SwapContext& context, const InstallPlanRecord& record,
                                                       const std::filesystem::path& staging,
                                                       const StoredInstallation& installation);

// After a failed run: the staging folder, the journal and the mount folder
// are removed; every error is ignored.
void remove_install_leftovers(const std::filesystem::path& programs_root, const std::filesystem::path& staging,
                              std::string_view job_id);

// Seams for tests.
namespace detail {

// The points between the steps of a swap, in the order they are passed.
enum class SwapStep : std::uint8_t {
  JournalWritten,    // "extracting" on disk, nothing moved
  TargetMovedAside,  // the old content stands at {target}.old-{seconds}
  StagingMovedIn,    // the new content is at the target
  JournalRenamed,    // the journal says "renamed"
  StateSaved,        // state.json records the installation
  OldCopyRemoved,    // only the journal is left
};

struct SwapHooks {
  std::function<bool(const std::filesystem::path& folder)> program_running;
  std::function<std::int64_t()> unix_seconds;
  // The retried renames of the target and the staging folder.
  veltro::detail::PersistHooks rename;
  // Called after each step; a test stops the swap there by throwing.
  std::function<void(SwapStep)> after_step;
};

// The running-program test, the clock, rename_with_retry's hooks and no-op steps.
SwapHooks default_swap_hooks();

tl::expected<void, InstallError> commit_staged_install(const SwapContext& context, const InstallPlanRecord& record,
                                                       const std::filesystem::path& staging,
                                                       const StoredInstallation& installation,
                                                       const SwapHooks& hooks);

}  // namespace detail

}  // namespace veltro::platform
