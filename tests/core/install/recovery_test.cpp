#include "install/recovery.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/install/swap_fixture.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using detail::SwapStep;
using test::names_in;
using test::read_text;
using test::SwapFixture;
using test::write_file;

struct Crash {};

// Job ids of other installs, as the application names them.
const std::string kOtherJob = "6f1c2d3e-0000-4000-8000-0000000000a1";
const std::string kJobB = "6f1c2d3e-0000-4000-8000-0000000000b2";
const std::string kJobC = "6f1c2d3e-0000-4000-8000-0000000000c3";

// The state a restarted process reads: state.json as it is on disk.
StateStore reloaded(const SwapFixture& f) {
  auto loaded = load_state(f.state_path.parent_path());
  EXPECT_TRUE(loaded);
  return StateStore(state_file_path(f.state_path.parent_path()), loaded ? *loaded : PersistedState{});
}

void write_journal(const SwapFixture& f, const std::string& job, InstallJournal journal) {
  ASSERT_TRUE(write_install_journal(install_journal_path(f.root, job), journal));
}

InstallJournal journal_of(const SwapFixture& f, std::string state, std::optional<fs::path> old_dir) {
  return InstallJournal{std::move(state), f.staging, f.target, std::move(old_dir), f.installation()};
}

bool recorded(const StateStore& state, const std::string& id) {
  return state.read([&](const PersistedState& s) {
    for (const auto& i : s.installations) {
      if (i.id == id) return true;
    }
    return false;
  });
}

// A swap stopped after each of its steps, then the next start's recovery:
// either the old or the new installation is complete at the target, nothing
// of the swap is left beside it and the staging area is empty.
TEST(InstallRecovery, FinishesOrRollsBackASwapStoppedAfterAnyStep) {
  struct Case {
    SwapStep step;
    bool replace;          // an older installation was at the target
    std::string content;   // at the target after the recovery
    bool recorded;         // the installation is in state.json afterwards
    RecoveryCounts counts;
  };
  const std::vector<Case> cases = {
      {SwapStep::JournalWritten, false, "", false, {1, 0, 0}},
      {SwapStep::StagingMovedIn, false, "new", false, {0, 0, 0}},
      {SwapStep::JournalRenamed, false, "new", true, {0, 0, 1}},
      {SwapStep::StateSaved, false, "new", true, {0, 0, 0}},
      {SwapStep::JournalWritten, true, "old", false, {1, 0, 0}},
      {SwapStep::TargetMovedAside, true, "old", false, {1, 1, 0}},
      // The new content is complete but the journal had not said so yet: it
      // stays, unrecorded, and the old copy goes.
      {SwapStep::StagingMovedIn, true, "new", false, {0, 0, 0}},
      {SwapStep::JournalRenamed, true, "new", true, {0, 0, 1}},
      {SwapStep::StateSaved, true, "new", true, {0, 0, 0}},
      {SwapStep::OldCopyRemoved, true, "new", true, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.step) << (c.replace ? " replace" : " fresh"));
    SwapFixture f;
    if (c.replace) f.install_old();
    auto hooks = detail::default_swap_hooks();
    hooks.program_running = [](const fs::path&) { return false; };
    hooks.after_step = [&](SwapStep step) {
      if (step == c.step) throw Crash{};
    };
    EXPECT_THROW((void)detail::commit_staged_install(f.context(), f.record(), f.staging,
                                                               f.installation(), hooks),
                 Crash);
    ASSERT_TRUE(fs::exists(f.journal()));

    StateStore state = reloaded(f);
    auto counts = recover_interrupted_installs(f.root, state);
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, c.counts);
    EXPECT_EQ(f.target_content(), c.content);
    if (fs::exists(f.target.parent_path())) {
      const std::set<std::string> expected =
          c.content.empty() ? std::set<std::string>{} : std::set<std::string>{"5.2.3"};
      EXPECT_EQ(f.siblings(), expected);
    }
    EXPECT_TRUE(f.staging_entries().empty());
    EXPECT_EQ(recorded(state, "veltro:krita:5.2.3"), c.recorded);
    EXPECT_EQ(recorded(reloaded(f), "veltro:krita:5.2.3"), c.recorded);
    if (c.recorded) {
      EXPECT_EQ(state.snapshot().preferred.at("krita"), "veltro:krita:5.2.3");
    }
  }
}

TEST(InstallRecovery, RegistersOnlyWhatTheStateLacks) {
  for (const bool known : {false, true}) {
    SCOPED_TRACE(known);
    SwapFixture f;
    write_file(f.target / "bin" / "krita", "new");
    const fs::path old_copy = f.target.parent_path() / "5.2.3.old-1";
    write_file(old_copy / "bin" / "krita", "old");
    fs::remove_all(f.staging);
    write_journal(f, f.job_id, journal_of(f, "renamed", old_copy));
    PersistedState initial;
    if (known) initial.installations.push_back(f.installation());
    initial.preferred["krita"] = "manual:krita:1";
    StateStore state(f.state_path, initial);

    auto counts = recover_interrupted_installs(f.root, state);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->registered, known ? 0u : 1u);
    EXPECT_EQ(state.snapshot().installations.size(), 1u);
    EXPECT_EQ(state.snapshot().preferred.at("krita"), "manual:krita:1");
    EXPECT_EQ(fs::exists(f.state_path), !known);  // nothing saved when nothing changed
    EXPECT_FALSE(fs::exists(old_copy));
    EXPECT_FALSE(fs::exists(f.journal()));
  }
}

TEST(InstallRecovery, UnsavableRegistrationFailsAndKeepsTheJournalForTheNextStart) {
  SwapFixture f;
  write_file(f.target / "bin" / "krita", "new");
  fs::remove_all(f.staging);
  write_journal(f, f.job_id, journal_of(f, "renamed", std::nullopt));
  write_file(f.root / ".staging" / kOtherJob / "x", "x");
  write_file(f.dir.path() / "blocked", "a file where the data folder belongs");
  StateStore state(f.dir.path() / "blocked" / "state.json", PersistedState{});

  auto counts = recover_interrupted_installs(f.root, state);
  ASSERT_FALSE(counts);
  EXPECT_NE(std::get_if<IoError>(&counts.error().v), nullptr);
  EXPECT_TRUE(fs::exists(f.journal()));
  EXPECT_TRUE(fs::exists(f.root / ".staging" / kOtherJob));  // later steps did not run
  EXPECT_TRUE(state.snapshot().installations.empty());
}

TEST(InstallRecovery, ClearsUnreadableJournalsAndEveryOtherLeftoverOfOurs) {
  SwapFixture f;
  const fs::path area = f.root / ".staging";
  write_file(f.journal(), "{ not json");
  write_file(area / (kOtherJob + "-mnt") / "Blender.app" / "x", "x");
  write_file(area / ".veltro-tmp-Ab12Cd34", "x");
  fs::create_directories(f.dir.path() / "elsewhere");
  fs::create_directory_symlink(f.dir.path() / "elsewhere", area / kJobB);
  write_file(f.dir.path() / "elsewhere" / "keep", "keep");
  StateStore state(f.state_path, PersistedState{});

  auto counts = recover_interrupted_installs(f.root, state);
  ASSERT_TRUE(counts);
  // The staging folder of the broken journal and the mount folder.
  EXPECT_EQ(*counts, (RecoveryCounts{2, 0, 0}));
  EXPECT_TRUE(f.staging_entries().empty());
  EXPECT_EQ(read_text(f.dir.path() / "elsewhere" / "keep"), "keep");
}

// A programs folder the user chose may hold a ".staging" of its own. Only an
// area with our marker is cleaned, and in it only the names we write; every
// byte of anything else stays.
TEST(InstallRecovery, CleansOnlyOurMarkedStagingAreaAndOnlyWhatWeWroteThere) {
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "our marked area" : "the user's folder");
    test::TempDir dir;
    const fs::path root = dir.path() / "Projekte-Web";
    const fs::path area = root / ".staging";
    write_file(area / "entwurf.html", "<html>Entwurf</html>\n");
    write_file(area / "bilder" / "a.png", std::string("\x89PNG\r\n\x1a\n\0\x01", 10));
    write_file(area / "notiz.journal.json", "keine Zeile JSON");
    write_file(root / "index.html", "<html></html>\n");
    if (marked) {
      write_file(area / std::string(kStagingMarkerName), "");
      // What an interrupted install of ours leaves.
      write_file(area / kOtherJob / "bin" / "krita", "halb");
      write_file(area / (kJobB + ".journal.json"), "{ abgebrochen");
      write_file(area / (kJobC + "-mnt") / "x", "x");
    }
    const auto users = [&] {
      auto tree = test::tree_of(root);
      for (auto it = tree.begin(); it != tree.end();) {
        const bool ours = it->first.find(kOtherJob) != std::string::npos ||
                          it->first.find(kJobB) != std::string::npos || it->first.find(kJobC) != std::string::npos;
        it = ours ? tree.erase(it) : std::next(it);
      }
      return tree;
    };
    const auto before = users();
    StateStore state(dir.path() / "data" / "state.json", PersistedState{});

    auto counts = recover_interrupted_installs(root, state);
    ASSERT_TRUE(counts);
    EXPECT_EQ(test::tree_of(root), before);
    EXPECT_EQ(*counts, (RecoveryCounts{marked ? 2u : 0u, 0, 0}));
  }
}

// An old copy beside an installation is ours only while a journal names it;
// a folder of the user's that merely starts with "5.2.3.old-" stays.
TEST(InstallRecovery, OldCopiesAreTouchedOnlyWhenAJournalNamesThem) {
  struct Case {
    const char* name;
    bool target_present;     // the installation folder is in place
    std::string content;     // at the target afterwards
    RecoveryCounts counts;
  };
  const std::vector<Case> cases = {
      {"the installation folder is missing: our copy goes back", false, "old", {0, 1, 0}},
      {"the installation folder is there: our copy goes", true, "new", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwapFixture f;
    fs::remove_all(f.staging);
    if (c.target_present) write_file(f.target / "bin" / "krita", "new");
    const fs::path ours = f.target.parent_path() / "5.2.3.old-100";
    write_file(ours / "bin" / "krita", "old");
    write_journal(f, f.job_id, journal_of(f, "extracting", ours));
    const fs::path users = f.target.parent_path() / "5.2.3.old-mein";
    write_file(users / "mein-plugin.py", "print('mein')\n");
    write_file(users / "sub" / "daten.bin", std::string("\0\x01" "daten", 7));
    const fs::path unnamed = f.target.parent_path() / "5.2.3.old-200";
    write_file(unnamed / "bin" / "krita", "von keinem Journal genannt");
    const auto users_before = test::tree_of(users);
    const auto unnamed_before = test::tree_of(unnamed);
    PersistedState initial;
    initial.installations.push_back(f.installation());
    StateStore state(f.state_path, initial);

    auto counts = recover_interrupted_installs(f.root, state);
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, c.counts);
    EXPECT_EQ(f.target_content(), c.content);
    EXPECT_EQ(f.siblings(), (std::set<std::string>{"5.2.3", "5.2.3.old-mein", "5.2.3.old-200"}));
    EXPECT_EQ(test::tree_of(users), users_before);
    EXPECT_EQ(test::tree_of(unnamed), unnamed_before);
    EXPECT_TRUE(f.staging_entries().empty());
  }
}

// Without a staging area there is no journal, so nothing beside an
// installation is taken for an old copy of ours.
TEST(InstallRecovery, WithoutJournalsNoFolderBesideAnInstallationIsTouched) {
  SwapFixture f;
  fs::remove_all(f.root / ".staging");
  write_file(f.target.parent_path() / "5.2.3.old-100" / "bin" / "krita", "old");
  write_file(f.target.parent_path() / "5.2.3.old-200" / "bin" / "krita", "old");
  write_file(f.target.parent_path() / "5.2.30" / "bin" / "krita", "other version");
  const auto before = test::tree_of(f.target.parent_path());
  PersistedState initial;
  initial.installations.push_back(f.installation());
  StateStore state(f.state_path, initial);

  auto counts = recover_interrupted_installs(f.root, state);
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, RecoveryCounts{});
  EXPECT_EQ(test::tree_of(f.target.parent_path()), before);
}

// Journals and the state hold absolute paths; nothing outside the programs
// folder is renamed or removed whatever they say.
TEST(InstallRecovery, LeavesPathsOutsideTheProgramsFolderAlone) {
  SwapFixture f;
  const fs::path outside = f.dir.path() / "Dokumente";
  write_file(outside / "work" / "keep", "keep");
  write_file(outside / "work.old-5" / "keep", "keep");
  write_file(outside / "missing.old-5" / "keep", "keep");
  write_file(outside / "staged" / "keep", "keep");

  // A renamed journal with an outside old copy, and a rolled-back one whose
  // staging folder and old copy lie outside.
  InstallJournal renamed{"renamed", f.staging, outside / "work", outside / "work.old-5", f.installation()};
  write_journal(f, kOtherJob, renamed);
  InstallJournal rolled_back{"extracting", outside / "staged", outside / "missing", outside / "missing.old-5",
                             f.installation()};
  write_journal(f, kJobB, rolled_back);
  InstallJournal escaping{"extracting", f.root / ".staging" / ".." / ".." / "Dokumente" / "staged", f.target,
                          std::nullopt, f.installation()};
  write_journal(f, kJobC, escaping);
  // A recorded installation outside with an old copy beside it.
  StoredInstallation stray = f.installation();
  stray.id = "veltro:krita:1";
  stray.path = outside / "missing";
  PersistedState initial;
  initial.installations.push_back(stray);
  StateStore state(f.state_path, initial);

  auto counts = recover_interrupted_installs(f.root, state);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->registered, 0u);
  EXPECT_EQ(counts->restored, 0u);
  EXPECT_EQ(names_in(outside), (std::set<std::string>{"work", "work.old-5", "missing.old-5", "staged"}));
  EXPECT_EQ(state.snapshot().installations, initial.installations);
  EXPECT_TRUE(f.staging_entries().empty());
}

TEST(InstallRecovery, StagingAreaThatIsALinkIsNotEntered) {
  SwapFixture f;
  const fs::path real = f.dir.path() / "real-staging";
  write_file(real / "job" / "keep", "keep");
  fs::remove_all(f.root / ".staging");
  fs::create_directory_symlink(real, f.root / ".staging");
  StateStore state(f.state_path, PersistedState{});
  auto counts = recover_interrupted_installs(f.root, state);
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, RecoveryCounts{});
  EXPECT_EQ(read_text(real / "job" / "keep"), "keep");
}

}  // namespace
}  // namespace veltro
