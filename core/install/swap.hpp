#pragma once

// The last step of every install: the staged program folder is swapped into
// its installation folder under a journal (install/journal.hpp), so that a
// process stop at any point leaves something the next start can finish or
// roll back, and the installation is recorded in state.json. Also the
// clean-up of a failed run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "install/plan_record.hpp"
#include "state/state.hpp"
#include "util/fs.hpp"

namespace veltro {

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
  PersistHooks rename;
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

}  // namespace veltro
