/*
 * Runs the swap that moves a staged install to its target and checks the result, the folders, the
 * journal and the state after success and after failures at different points. Hooks replace the
 * clock, the process check and, where needed, the rename, so a failure can be placed at one exact
 * move. The order under test is: journal written, old content set aside, staging moved in, journal
 * marked renamed, state saved, old copy removed. What must remain after a failure depends on how
 * far that order got.
 */
#include "install/swap.hpp"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/install/swap_fixture.hpp"
#include "install/journal.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using detail::SwapHooks;
using detail::SwapStep;
using test::names_in;
using test::read_text;
using test::SwapFixture;

// Fixed because the old copy's name is built from it: 5.2.3 is set aside as 5.2.3.old-1700000000.
constexpr std::int64_t kNow = 1700000000;

// Real renames, a fixed clock, no running program; each step's journal on
// disk is kept so the test can look at it afterwards.
struct Recorder {
  // In the order the steps were reached, with the raw journal text at that moment. A step that was
  // skipped has no entry.
  std::vector<std::pair<SwapStep, std::string>> journals;
};

// The returned hooks refer to the fixture and the recorder, so both must outlive the swap.
SwapHooks test_hooks(SwapFixture& f, Recorder& recorder) {
  SwapHooks hooks = detail::default_swap_hooks();
  hooks.program_running = [](const fs::path&) { return false; };
  hooks.unix_seconds = [] { return kNow; };
  // The text has to be read during the swap, because a successful one deletes its journal at the
  // end.
  hooks.after_step = [&f, &recorder](SwapStep step) { recorder.journals.emplace_back(step, read_text(f.journal())); };
  return hooks;
}

InstallJournal journal_at(const Recorder& recorder, SwapStep step) {
  for (const auto& [at, text] : recorder.journals) {
    if (at == step) {
      auto parsed = parse_install_journal(text);
      EXPECT_TRUE(parsed) << text;
      return parsed ? *parsed : InstallJournal{};
    }
  }
  // Reached when the swap never reported the step. The failure is not fatal, so the caller goes on
  // with an empty journal and its own checks fail as well.
  ADD_FAILURE() << "step not reached";
  return {};
}

TEST(StagedSwap, FirstInstallCreatesParentsAndRecordsTheInstallation) {
  SwapFixture f;
  Recorder recorder;
  auto done = detail::commit_staged_install(f.context(), f.record(), f.staging, f.installation(),
                                            test_hooks(f, recorder));
  ASSERT_TRUE(done) << diagnostic(done.error());

  const InstallJournal first = journal_at(recorder, SwapStep::JournalWritten);
  EXPECT_EQ(first.state, "extracting");
  EXPECT_EQ(first.staging_dir, f.staging);
  EXPECT_EQ(first.target_dir, f.target);
  EXPECT_EQ(first.old_dir, std::nullopt);
  EXPECT_EQ(first.installation, f.installation());
  EXPECT_EQ(journal_at(recorder, SwapStep::JournalRenamed).state, "renamed");
  // With nothing at the target there is no old content, so neither the step that sets it aside nor
  // the one that removes it may be reported.
  for (const auto& [step, text] : recorder.journals) {
    EXPECT_NE(step, SwapStep::TargetMovedAside);
    EXPECT_NE(step, SwapStep::OldCopyRemoved);
  }

  EXPECT_EQ(f.target_content(), "new");
  EXPECT_EQ(f.siblings(), (std::set<std::string>{"5.2.3"}));
  EXPECT_FALSE(fs::exists(f.staging));
  EXPECT_FALSE(fs::exists(f.journal()));
  const PersistedState state = f.state.snapshot();
  ASSERT_EQ(state.installations.size(), 1u);
  EXPECT_EQ(state.installations[0], f.installation());
  // No preference for krita existed, so the new installation becomes the preferred one. The
  // replacing test below starts with a preference and expects it to stay.
  EXPECT_EQ(state.preferred.at("krita"), "veltro:krita:5.2.3");
  // Loads the file again, since the snapshot above shows only what is in memory.
  auto on_disk = load_state(f.state_path.parent_path());
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, state);
}

TEST(StagedSwap, ReplacingSetsTheOldContentAsideThenRemovesIt) {
  SwapFixture f;
  f.install_old();
  StoredInstallation other = test::exe_installation();
  other.id = "veltro:krita:5.2.2";
  StoredInstallation earlier = f.installation();
  // Same id but another install time, so the final comparison can tell a replaced entry from one
  // left as it was.
  earlier.installed_at = "2020-01-01T00:00:00Z";
  ASSERT_TRUE(f.state.update([&](PersistedState& s) {
    s.installations = {earlier, other};
    s.preferred["krita"] = "manual:krita:1";
  }));

  Recorder recorder;
  SwapHooks hooks = test_hooks(f, recorder);
  std::set<std::string> while_aside;
  // Replaces the recording hook, so it has to record the journals itself for journal_at to find
  // them. It also looks at the folder between the two renames, the only time when the target name
  // is absent.
  hooks.after_step = [&](SwapStep step) {
    recorder.journals.emplace_back(step, read_text(f.journal()));
    if (step == SwapStep::TargetMovedAside) while_aside = f.siblings();
  };
  ASSERT_TRUE(detail::commit_staged_install(f.context(), f.record(), f.staging, f.installation(), hooks));

  const fs::path old_copy = f.target.parent_path() / "5.2.3.old-1700000000";
  // The old copy's path is in the journal before anything moves. Recovery restores or removes an
  // old copy only when a journal names it, so a swap stopped right after the move depends on this
  // order.
  EXPECT_EQ(journal_at(recorder, SwapStep::JournalWritten).old_dir, old_copy);
  EXPECT_EQ(while_aside, (std::set<std::string>{"5.2.3.old-1700000000"}));
  EXPECT_EQ(f.target_content(), "new");
  EXPECT_EQ(f.siblings(), (std::set<std::string>{"5.2.3"}));
  EXPECT_FALSE(fs::exists(f.journal()));
  // The entry of the same id is replaced and goes last; the user's choice stays.
  const PersistedState state = f.state.snapshot();
  ASSERT_EQ(state.installations.size(), 2u);
  EXPECT_EQ(state.installations[0], other);
  EXPECT_EQ(state.installations[1], f.installation());
  EXPECT_EQ(state.preferred.at("krita"), "manual:krita:1");
}

// A folder at the target that no recorded installation owns is the user's:
// the swap refuses before it writes or moves anything.
TEST(StagedSwap, AFolderThatIsNoRecordedInstallationIsNeverReplaced) {
  SwapFixture f;
  test::write_file(f.target / "mein-plugin.py", "print('mein')\n");
  // The length is given because the text starts with a zero byte, which would end it at once. The
  // literal is split because "d" and "a" are hex digits and would otherwise be read as part of
  // \x02.
  test::write_file(f.target / "sub" / "daten.bin", std::string("\0\x01\x02" "daten", 8));
  const auto before = test::tree_of(f.target);
  InstallPlanRecord record = f.record();
  record.target_recorded = false;
  // The refusal must quote this display form of the folder, not the absolute target_dir used for
  // the file operations.
  record.plan.target.dir = "~/Software/krita/5.2.3";
  auto hooks = detail::default_swap_hooks();
  hooks.program_running = [](const fs::path&) { return false; };

  auto swapped = detail::commit_staged_install(f.context(), record, f.staging, f.installation(), hooks);
  ASSERT_FALSE(swapped);
  const auto* refused = std::get_if<InvalidInput>(&swapped.error().v);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->field, "targetDir");
  EXPECT_NE(refused->reason.find("„~/Software/krita/5.2.3“ ist schon da"), std::string::npos) << refused->reason;
  EXPECT_EQ(test::tree_of(f.target), before);
  EXPECT_EQ(f.siblings(), std::set<std::string>{"5.2.3"});
  EXPECT_FALSE(fs::exists(f.journal()));
  // The staged files survive the refusal; the swap itself does not clean them up.
  EXPECT_TRUE(fs::exists(f.staging / "bin" / "krita"));
  EXPECT_TRUE(f.state.snapshot().installations.empty());
}

TEST(StagedSwap, ProgramRunningFromTheTargetChangesNothing) {
  SwapFixture f;
  f.install_old();
  Recorder recorder;
  SwapHooks hooks = test_hooks(f, recorder);
  fs::path asked;
  hooks.program_running = [&](const fs::path& folder) {
    // Kept to show that the question is about the target folder, not the staging folder.
    asked = folder;
    return true;
  };
  auto done = detail::commit_staged_install(f.context(), f.record(), f.staging, f.installation(), hooks);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), InstallError{InstallError::ProgramRunning{}});
  EXPECT_EQ(asked, f.target);
  // No journal may remain from a refused swap, or the next start would find one for an install
  // that moved nothing.
  EXPECT_FALSE(fs::exists(f.root / ".staging" / (f.job_id + ".journal.json")));
  EXPECT_EQ(f.target_content(), "old");
  EXPECT_TRUE(f.state.snapshot().installations.empty());
}

// Renames of the swap that fail: what is returned and what stays on disk.
TEST(StagedSwap, FailedRenamesLeaveTheOldContentOrPutItBack) {
  const OsError other = OsError::from_errno(EXDEV);
  struct Case {
    const char* name;
    bool target_rename_fails;   // T -> O fails for good
    bool target_rename_no_op;   // T -> O "succeeds" but T stays
    bool staging_rename_fails;  // S -> T fails for good
    IoOp op;
    bool error_names_staging;
    const char* message;  // the own message, if any
  };
  // The first two cases fail while the old content is being set aside, so the error names the
  // target. In the third it has already moved, so the error names the staging folder and the old
  // copy has to be renamed back.
  const std::vector<Case> cases = {
      {"target kept", true, false, false, IoOp::Rename, false, nullptr},
      {"target still there", false, true, false, IoOp::Rename, false, "Ziel existiert schon"},
      {"staging not moved in", false, false, true, IoOp::Rename, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwapFixture f;
    f.install_old();
    Recorder recorder;
    SwapHooks hooks = test_hooks(f, recorder);
    // A copy of the real function, taken before the hook is overwritten. Calling
    // hooks.rename.rename inside the replacement would call the replacement again.
    const auto real = hooks.rename.rename;
    // Failures are chosen by the source path alone. Putting the old content back starts from the
    // old copy, matches none of the conditions and so is a real rename even in the third case.
    hooks.rename.rename = [&](const fs::path& from, const fs::path& to) -> tl::expected<void, OsError> {
      if (from == f.target && c.target_rename_fails) return tl::unexpected(other);
      // Reports success without moving anything. The swap must notice that the target still exists
      // before it moves the staging folder there.
      if (from == f.target && c.target_rename_no_op) return {};
      if (from == f.staging && c.staging_rename_fails) return tl::unexpected(other);
      return real(from, to);
    };
    auto done = detail::commit_staged_install(f.context(), f.record(), f.staging, f.installation(), hooks);
    ASSERT_FALSE(done);
    const auto* io = std::get_if<IoError>(&done.error().v);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->op, c.op);
    EXPECT_EQ(io->path, c.error_names_staging ? f.staging : f.target);
    if (c.message) {
      EXPECT_EQ(io->source.message, c.message);
    }
    // The old content is at the target again, the staging folder is kept,
    // the journal stays for the clean-up and nothing is recorded.
    EXPECT_EQ(f.target_content(), "old");
    EXPECT_EQ(f.siblings(), (std::set<std::string>{"5.2.3"}));
    EXPECT_TRUE(fs::exists(f.staging / "bin" / "krita"));
    EXPECT_EQ(parse_install_journal(read_text(f.journal()))->state, "extracting");
    EXPECT_TRUE(f.state.snapshot().installations.empty());
  }
}

TEST(StagedSwap, SharingViolationIsRetriedUntilTheDeadline) {
  struct Case {
    std::chrono::milliseconds failing_for;
    bool ok;
  };
  // The retries must outlast a lock of 3 seconds and give up before one of 11 seconds ends, so the
  // deadline lies between the two.
  for (const Case c : {Case{std::chrono::seconds(3), true}, Case{std::chrono::seconds(11), false}}) {
    SCOPED_TRACE(c.failing_for.count());
    SwapFixture f;
    f.install_old();
    Recorder recorder;
    SwapHooks hooks = test_hooks(f, recorder);
    auto clock = std::chrono::steady_clock::time_point{};
    const auto start = clock;
    hooks.rename.now = [&] { return clock; };
    // Sleeping moves the fake clock forward, so the seconds pass without real waiting. Without
    // this step the time would stand still and neither the lock nor the deadline would ever run
    // out.
    hooks.rename.sleep = [&](std::chrono::milliseconds pause) { clock += pause; };
    const auto real = hooks.rename.rename;
    hooks.rename.rename = [&](const fs::path& from, const fs::path& to) -> tl::expected<void, OsError> {
      // Only the move of the target is blocked, and only while less than failing_for has passed
      // since the start.
      if (from == f.target && clock - start < c.failing_for) {
        return tl::unexpected(OsError::from_windows(32, "sharing violation"));
      }
      return real(from, to);
    };
    auto done = detail::commit_staged_install(f.context(), f.record(), f.staging, f.installation(), hooks);
    EXPECT_EQ(done.has_value(), c.ok);
    EXPECT_EQ(f.target_content(), c.ok ? "new" : "old");
    if (!c.ok) {
      const auto* io = std::get_if<IoError>(&done.error().v);
      ASSERT_NE(io, nullptr);
      EXPECT_EQ(io->op, IoOp::Rename);
      EXPECT_EQ(io->path, f.target);
      // After giving up, the error still carries the system's code 32 instead of a general
      // timeout.
      EXPECT_EQ(io->source.code, 32);
    }
  }
}

TEST(StagedSwap, UnwritableJournalMovesNothing) {
  SwapFixture f;
  f.install_old();
  fs::remove_all(f.root / ".staging");
  // A file in place of the directory makes writing the journal fail. Since the journal comes
  // before the first rename, the old content must still be at the target with nothing beside it.
  test::write_file(f.root / ".staging", "a file where the staging area belongs");
  Recorder recorder;
  SwapHooks hooks = test_hooks(f, recorder);
  hooks.after_step = [](SwapStep) {};
  auto done = detail::commit_staged_install(f.context(), f.record(), f.staging, f.installation(), hooks);
  ASSERT_FALSE(done);
  EXPECT_NE(std::get_if<IoError>(&done.error().v), nullptr);
  EXPECT_EQ(f.target_content(), "old");
  EXPECT_EQ(f.siblings(), (std::set<std::string>{"5.2.3"}));
}

TEST(StagedSwap, UnsavableStateKeepsNewContentOldCopyAndJournal) {
  SwapFixture f;
  f.install_old();
  // state.json belongs inside this path, so saving fails, but only after both renames are done.
  test::write_file(f.dir.path() / "data", "a file where the data folder belongs");
  Recorder recorder;
  auto done = detail::commit_staged_install(f.context(), f.record(), f.staging, f.installation(),
                                            test_hooks(f, recorder));
  ASSERT_FALSE(done);
  EXPECT_NE(std::get_if<IoError>(&done.error().v), nullptr);
  // A failed save does not undo the swap. The new content stays, and the old copy is kept because
  // its removal comes after saving.
  EXPECT_EQ(f.target_content(), "new");
  EXPECT_EQ(f.siblings(), (std::set<std::string>{"5.2.3", "5.2.3.old-1700000000"}));
  // In this state the next start's recovery can register the installation and then remove the old
  // copy.
  EXPECT_EQ(parse_install_journal(read_text(f.journal()))->state, "renamed");
  // The entry must not stay in memory either when it could not be written, so memory and disk
  // agree.
  EXPECT_TRUE(f.state.snapshot().installations.empty());
}

TEST(InstallLeftovers, RemovesStagingJournalAndMountFolderOnly) {
  SwapFixture f;
  const fs::path area = f.root / ".staging";
  test::write_file(f.journal(), "{}");
  test::write_file(area / (f.job_id + "-mnt") / "Blender.app" / "x", "x");
  // A second job in the same area, with a folder and a journal, shows that the clean-up goes by
  // job id and does not empty the whole area.
  test::write_file(area / "other-job" / "keep", "keep");
  test::write_file(area / "other-job.journal.json", "{}");
  remove_install_leftovers(f.root, f.staging, f.job_id);
  EXPECT_EQ(f.staging_entries(), (std::set<std::string>{"other-job", "other-job.journal.json"}));
  // Nothing left to remove is no error either.
  remove_install_leftovers(f.root, f.staging, f.job_id);
  EXPECT_EQ(f.staging_entries().size(), 2u);
}

}  // namespace
}  // namespace veltro
