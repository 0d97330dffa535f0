/*
 * Moves a staged installation into its target folder and records it in the state, keeping a
 * journal on disk that tells recovery how far the swap got. The journal is written before the
 * first rename, and rewritten as renamed only once the new content is in place; recover_journal
 * picks between finishing and rolling back by that state. The old copy goes only after the state
 * is saved, and the journal goes last. The hooks supply the process check, clock, renames and step
 * notifications, while remove_install_leftovers clears what a job left behind.
 */
#include "install/swap.hpp"

#include <optional>
#include <system_error>
#include <utility>

#include "install/journal.hpp"
#include "install/target_folder.hpp"
#include "platform/fsx.hpp"
#include "platform/remove_tree.hpp"
#include "platform/running_programs.hpp"
#include "util/time.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

InstallError install_io(IoError error) { return InstallError{std::move(error)}; }

// A journal that cannot be read or parsed counts as naming no copy, so remove_install_leftovers
// deletes it; recover_journal treats such a journal the same way.
bool journal_keeps_old_copy(const fs::path& journal_path) {
  auto text = read_file(journal_path);
  if (!text) return false;
  auto journal = parse_install_journal(*text);
  return journal && journal->old_dir && platform::exists_no_follow(*journal->old_dir);
}

// Step 7: the new installation replaces any entry with its id and goes last;
// a preferred choice the user made stays.
tl::expected<void, IoError> record_installation(StateStore& state, const StoredInstallation& installation) {
  return state.update([&](PersistedState& copy) -> tl::expected<void, IoError> {
    std::erase_if(copy.installations, [&](const StoredInstallation& s) { return s.id == installation.id; });
    copy.installations.push_back(installation);
    copy.preferred.try_emplace(installation.program_id, installation.id);
    return {};
  });
}

}  // namespace

namespace detail {

SwapHooks default_swap_hooks() {
  SwapHooks hooks;
  hooks.program_running = [](const fs::path& folder) { return platform::is_program_running_under(folder); };
  hooks.unix_seconds = [] { return unix_seconds_now(); };
  hooks.rename = default_persist_hooks();
  // Set to do nothing because commit_staged_install calls it after its steps without testing it.
  hooks.after_step = [](SwapStep) {};
  return hooks;
}

tl::expected<void, InstallError> commit_staged_install(const SwapContext& context, const InstallPlanRecord& record,
                                                       const fs::path& staging,
                                                       const StoredInstallation& installation,
                                                       const SwapHooks& hooks) {
  const fs::path& target = record.target_dir;
  const fs::path journal_path = install_journal_path(record.programs_root, context.job_id);

  // A folder there that no recorded installation owns is the user's.
  if (auto free = check_target_replaceable(record); !free) return tl::unexpected(std::move(free.error()));
  // Stays empty when the target does not exist yet; the moving aside, the putting back and the
  // final removal all depend on it.
  std::optional<fs::path> old_dir;
  if (platform::exists_no_follow(target)) {
    // Asked before the journal is written, so a refusal leaves the disk as it was.
    if (hooks.program_running(target)) return tl::unexpected(InstallError{InstallError::ProgramRunning{}});
    old_dir = old_copy_path(target, hooks.unix_seconds());
  }

  // Names the old copy before it exists. If the process stops before the rename, recovery finds
  // the target in place and no old copy, so it removes just the staging folder and the journal.
  InstallJournal journal{std::string(kJournalExtracting), staging, target, old_dir, installation};
  if (auto written = write_install_journal(journal_path, journal); !written) {
    return tl::unexpected(install_io(std::move(written.error())));
  }
  hooks.after_step(SwapStep::JournalWritten);

  if (old_dir) {
    if (auto moved = rename_with_retry(target, *old_dir, hooks.rename); !moved) {
      return tl::unexpected(install_io(IoError{IoOp::Rename, target, std::move(moved.error())}));
    }
    hooks.after_step(SwapStep::TargetMovedAside);
  }

  auto move_in = [&]() -> tl::expected<void, IoError> {
    // The old target has been moved aside by now, so anything here appeared in the meantime and
    // must not be replaced.
    if (platform::exists_no_follow(target)) return tl::unexpected(path_error(IoOp::Rename, target, "Ziel existiert schon"));
    const fs::path parent = target.parent_path();
    std::error_code made;
    fs::create_directories(parent, made);
    // Only the error code counts: create_directories also returns false when the parent was
    // already there.
    if (made) return tl::unexpected(IoError{IoOp::CreateDir, parent, os_error_from(made)});
    if (auto moved = rename_with_retry(staging, target, hooks.rename); !moved) {
      return tl::unexpected(IoError{IoOp::Rename, staging, std::move(moved.error())});
    }
    return {};
  };
  // If putting the old content back fails as well, the journal still names the copy, and recovery
  // renames it into place while the target is missing.
  if (auto moved = move_in(); !moved) {
    // Put the previous content back once; the journal stays either way.
    if (old_dir) (void)hooks.rename.rename(*old_dir, target);
    return tl::unexpected(install_io(std::move(moved.error())));
  }
  hooks.after_step(SwapStep::StagingMovedIn);

  // From here on recovery finishes the swap instead of rolling it back. Set before the move, this
  // state could make recovery record the new installation while the target still held the old
  // content.
  journal.state = std::string(kJournalRenamed);
  if (auto written = write_install_journal(journal_path, journal); !written) {
    return tl::unexpected(install_io(std::move(written.error())));
  }
  hooks.after_step(SwapStep::JournalRenamed);

  // Saved while the journal still exists, so after a failure recover_journal can record the
  // installation from it.
  if (auto saved = record_installation(context.state, installation); !saved) {
    return tl::unexpected(install_io(std::move(saved.error())));
  }
  hooks.after_step(SwapStep::StateSaved);

  // A copy that cannot be removed does not fail the install: the call returns success, but without
  // reporting OldCopyRemoved.
  if (old_dir) {
    (void)platform::remove_tree(*old_dir);
    // The journal is what names the old copy as ours: it stays while the
    // copy does, for the next start's recovery to remove.
    if (platform::exists_no_follow(*old_dir)) return {};
    hooks.after_step(SwapStep::OldCopyRemoved);
  }
  std::error_code removed;
  // A failure here is ignored: the next recovery finds the id already recorded, adds nothing and
  // deletes the journal.
  fs::remove(journal_path, removed);
  return {};
}

}  // namespace detail

tl::expected<void, InstallError> commit_staged_install(const SwapContext& context, const InstallPlanRecord& record,
                                                       const fs::path& staging,
                                                       const StoredInstallation& installation) {
  // Built on the first call and shared by later ones, which works because the default hooks
  // capture nothing.
  static const detail::SwapHooks hooks = detail::default_swap_hooks();
  return detail::commit_staged_install(context, record, staging, installation, hooks);
}

void remove_install_leftovers(const fs::path& programs_root, const fs::path& staging, std::string_view job_id) {
  (void)platform::remove_tree(staging);
  // A journal whose old copy is still there stays: it names that copy as
  // ours, and the next start's recovery puts it back or removes it.
  const fs::path journal_path = install_journal_path(programs_root, job_id);
  if (!journal_keeps_old_copy(journal_path)) {
    // Also reached when the job never wrote a journal; removing a missing file is not an error.
    std::error_code ec;
    fs::remove(journal_path, ec);
  }
  (void)platform::remove_tree(staging_area(programs_root) / (std::string(job_id) + std::string(kMountSuffix)));
}

}  // namespace veltro
