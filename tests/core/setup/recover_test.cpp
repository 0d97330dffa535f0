#include "setup/recover.hpp"

#include <gtest/gtest.h>

#include "setup/manifest.hpp"
#include "setup/manifest_store.hpp"
#include "setup_fakes.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::put_file;
using Action = FileDecision::Action;

struct Crash {};

// One plan that touches every kind of journaled change: a new file in new
// folders, an update and an overwrite with backups, a keep-both copy and a
// registered font.
void arrange(test::PlanFixture& f, SetupApplyReq& req) {
  f.component("all");
  put_file(f.root() / "brushes/b.txt", "old brush");
  put_file(f.root() / "c.txt", "user c");
  put_file(f.root() / "d.txt", "user d");
  f.file("all", "palettes/x/a.gpl", "new a");
  f.file("all", "brushes/b.txt", "new b", Action::Update);
  const PlannedOperation& c = f.file("all", "c.txt", "new c", Action::Conflict);
  const PlannedOperation& d = f.file("all", "d.txt", "new d", Action::Conflict);
  f.file("all", "Brand.ttf", "font", Action::Create, RootKind::UserFonts);
  f.font("all", "Brand.ttf", "Brand Sans");
  req.resolutions[c.decision.conflict_id] = ConflictChoice::Overwrite;
  req.resolutions[d.decision.conflict_id] = ConflictChoice::KeepBoth;
}

TEST(SetupCrashRecovery, AStopAtAnyJournalStepIsRolledBackToTheUsersFilesAtTheNextStart) {
  // A full run tells how many stops there are.
  std::size_t steps = 0;
  {
    test::PlanFixture f;
    SetupApplyReq req;
    arrange(f, req);
    f.hooks.after_step = [&](ApplyStep) { ++steps; };
    ASSERT_TRUE(f.apply(req));
  }
  ASSERT_GT(steps, 10u);
  for (std::size_t stop = 0; stop < steps; ++stop) {
    SCOPED_TRACE("stop after step " + std::to_string(stop + 1));
    test::PlanFixture f;
    SetupApplyReq req;
    arrange(f, req);
    const auto before = test::tree_of(f.dir.path() / "krita");
    std::size_t seen = 0;
    f.hooks.after_step = [&](ApplyStep) {
      if (seen++ == stop) throw Crash{};
    };
    EXPECT_THROW((void)f.apply(req), Crash);
    ASSERT_EQ(f.names("journal").size(), 1u);

    // The next start, with a fresh registry.
    test::FakeFonts fonts;
    EXPECT_EQ(recover_interrupted_setups(f.setup_dir(), fonts), 1u);
    EXPECT_EQ(test::tree_of(f.root()), before);
    EXPECT_TRUE(test::tree_of(f.fonts_root()).empty());
    EXPECT_TRUE(f.names("journal").empty());
    EXPECT_TRUE(f.names("manifests").empty());
    EXPECT_TRUE(f.names("backups").empty());
    EXPECT_EQ(recover_interrupted_setups(f.setup_dir(), fonts), 0u);
  }
}

TEST(SetupCrashRecovery, AFileTheUserChangedBeforeTheRestartStays) {
  test::PlanFixture f;
  f.component("all");
  f.file("all", "a.txt", "new a");
  f.hooks.after_step = [](ApplyStep step) {
    if (step == ApplyStep::TargetWritten) throw Crash{};
  };
  EXPECT_THROW((void)f.apply(), Crash);
  put_file(f.root() / "a.txt", "edited by the user");
  test::FakeFonts fonts;
  EXPECT_EQ(recover_interrupted_setups(f.setup_dir(), fonts), 1u);
  EXPECT_EQ(read_text(f.root() / "a.txt"), "edited by the user");
}

SetupJournal journal(std::string id, JournalState state, const fs::path& root, std::vector<ManifestEntry> entries) {
  SetupJournal j;
  j.state = state;
  j.setup_id = std::move(id);
  j.roots = {{RootKind::KritaResources, root.string()}};
  j.entries = std::move(entries);
  return j;
}

ManifestEntry created(std::string rel, std::string_view content) {
  ManifestEntry e;
  e.component = "c";
  e.rel = std::move(rel);
  e.sha256 = sha256_hex(content);
  e.bytes = content.size();
  return e;
}

TEST(SetupCrashRecovery, ReadsOnlyJournalFilesAndRemovesWhatItRead) {
  test::TempDir dir;
  const fs::path setup = dir.path() / "setup";
  const fs::path root = dir.path() / "root";
  const fs::path folder = setup / "journal";
  for (const char* name : {"tmp.txt", "renamed.txt", "kept.txt", "other.txt"}) put_file(root / name, name);

  // A complete journal text that an interrupted write left under its
  // temporary name: the journal it was meant to replace is read on its own.
  put_file(folder / ".veltro-tmp-Ab12Cd",
              journal_text(journal("t", JournalState::Applying, root, {created("tmp.txt", "tmp.txt")})));
  // Read under its own name, whatever id it carries.
  put_file(folder / "renamed.json",
              journal_text(journal("inside", JournalState::Applying, root, {created("renamed.txt", "renamed.txt")})));
  put_file(folder / "notes.txt",
              journal_text(journal("n", JournalState::Applying, root, {created("kept.txt", "kept.txt")})));
  put_file(folder / "undoing.json",
              journal_text(journal("u", JournalState::Undoing, root, {created("other.txt", "other.txt")})));
  put_file(folder / "broken.json", "{\"state\":");
  // The manifest and backups of the rolled-back setup go too.
  put_file(setup / "manifests" / "inside.json", "{}");
  put_file(setup / "backups" / "inside" / "kritaResources" / "x", "old");

  test::FakeFonts fonts;
  EXPECT_EQ(recover_interrupted_setups(setup, fonts), 1u);
  EXPECT_FALSE(fs::exists(root / "renamed.txt"));
  EXPECT_TRUE(fs::exists(root / "tmp.txt"));
  EXPECT_TRUE(fs::exists(root / "kept.txt"));
  EXPECT_TRUE(fs::exists(root / "other.txt"));  // an undoing journal rolls nothing back
  EXPECT_FALSE(fs::exists(setup / "manifests" / "inside.json"));
  EXPECT_FALSE(fs::exists(setup / "backups" / "inside"));
  EXPECT_EQ(test::names_in(folder), (std::set<std::string>{"broken.json", "notes.txt"}));
  // Nothing is rolled back twice.
  EXPECT_EQ(recover_interrupted_setups(setup, fonts), 0u);
}

TEST(SetupCrashRecovery, TheStartClearsWritesCutOffBesideTheTargets) {
  test::TempDir dir;
  const fs::path setup = dir.path() / "setup";
  const fs::path root = dir.path() / "root";
  put_file(root / "pal" / "a.txt", "a");
  put_file(root / "pal" / ".veltro-tmp-Cut1", "half");
  ASSERT_TRUE(write_journal(setup, journal("j", JournalState::Applying, root, {created("pal/a.txt", "a")})));

  test::FakeFonts fonts;
  EXPECT_EQ(recover_interrupted_setups(setup, fonts), 1u);
  EXPECT_FALSE(fs::exists(root / "pal"));  // emptied, so pruned
}

TEST(SetupCrashRecovery, WithoutAJournalFolderThereIsNothingToDo) {
  test::TempDir dir;
  test::FakeFonts fonts;
  EXPECT_EQ(recover_interrupted_setups(dir.path() / "setup", fonts), 0u);
  EXPECT_TRUE(fonts.calls.empty());
}

}  // namespace
}  // namespace veltro
