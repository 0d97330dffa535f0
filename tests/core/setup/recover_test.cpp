#include "setup/recover.hpp"

#include <gtest/gtest.h>

#include "setup/manifest.hpp"
#include "setup/manifest_store.hpp"
#include "setup/plan.hpp"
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

// A pack of two new palettes, planned by the real planner against a temp
// scope, so that each plan sees what earlier applies left on disk.
class RetriedApply : public ::testing::Test {
 protected:
  RetriedApply() {
    pack_.id = "brand";
    pack_.version = "1.0.0";
    pack_.title = "Marke";
    pack_.dir = dir_.path() / "packs" / "brand";
    pack_.packs_dir = dir_.path() / "packs";
    PackComponent palette;
    palette.id = "palette";
    for (const char* name : {"a.gpl", "b.gpl"}) {
      const std::string src = std::string("files/") + name;
      put_file(pack_.dir / src, name);
      pack_.files.push_back(PackFile{name, src, RootKind::KritaResources, std::string("palettes/") + name, {}, {}});
      pack_.sha256[src] = sha256_hex(name);
      palette.files.push_back(name);
    }
    pack_.components.push_back(palette);
    scope_.scope_id = "s1";
    scope_.roots = {{RootKind::KritaResources, root()}};
    fonts_ = std::make_shared<test::FakeFonts>();
  }

  fs::path root() const { return dir_.path() / "krita"; }
  fs::path setup_dir() const { return dir_.path() / "setup"; }

  tl::expected<SetupRecord, SetupError> preview_and_apply() {
    SetupPlanInput in;
    in.pack = &pack_;
    in.scope = &scope_;
    in.setup_dir = setup_dir();
    auto plan = build_setup_plan(in);
    if (!plan) return tl::unexpected(plan.error());
    ApplyContext ctx;
    ctx.setup_dir = setup_dir();
    ctx.fonts = fonts_;
    ctx.job_id = "job";
    return apply_setup_plan(*plan, SetupApplyReq{plan->plan_id, {}, {}}, ctx, nullptr, CancellationToken{});
  }

  // The newest manifest's entries against the files in the scope.
  void expect_files_match_manifest(std::size_t files) {
    const auto manifest = find_latest_manifest(setup_dir(), "brand", "s1");
    const std::size_t listed = manifest ? manifest->entries.size() : 0;
    EXPECT_EQ(listed, files);
    if (manifest) {
      for (const ManifestEntry& e : manifest->entries) {
        EXPECT_EQ(sha256_hex(read_text(root() / e.rel)), e.sha256) << e.rel;
      }
    }
    EXPECT_EQ(test::tree_of(root() / "palettes").size(), files);
  }

  test::TempDir dir_;
  SetupPack pack_;
  ResolvedScope scope_;
  std::shared_ptr<test::FakeFonts> fonts_;
};

TEST_F(RetriedApply, AfterAFailedManifestWriteTheRetryStartsFromTheUsersFiles) {
  // A full disk, played by a file where the manifests folder belongs.
  put_file(setup_dir() / "manifests", "");
  auto first = preview_and_apply();
  ASSERT_FALSE(first);
  EXPECT_TRUE(std::holds_alternative<IoError>(first.error().v)) << setup_error_text(first.error());
  EXPECT_EQ(test::tree_of(root() / "palettes").size(), 2u);  // written, with the journal left
  fs::remove(setup_dir() / "manifests");

  // The retry was planned on the files the first one wrote: they go, the
  // plan with them, and the window asks for a fresh preview.
  auto retry = preview_and_apply();
  ASSERT_FALSE(retry);
  EXPECT_TRUE(std::holds_alternative<PlanExpired>(retry.error().v)) << setup_error_text(retry.error());
  EXPECT_TRUE(test::tree_of(setup_dir() / "journal").empty());
  expect_files_match_manifest(0);
  EXPECT_EQ(recover_interrupted_setups(setup_dir(), *fonts_), 0u);

  auto fresh = preview_and_apply();
  ASSERT_TRUE(fresh) << setup_error_text(fresh.error());
  EXPECT_EQ(fresh->status, SetupRecordStatus::Applied);
  expect_files_match_manifest(2);

  // The next start finds nothing to roll back.
  test::FakeFonts restarted;
  EXPECT_EQ(recover_interrupted_setups(setup_dir(), restarted), 0u);
  expect_files_match_manifest(2);
}

TEST_F(RetriedApply, OnlyTheJournalsOfThePackAndScopeAreRolledBack) {
  const std::vector<std::pair<std::string, std::string>> owners = {
      {"brand", "s1"}, {"brand", "s2"}, {"other", "s1"}, {"", ""}};
  for (std::size_t i = 0; i < owners.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    put_file(root() / name, name);
    SetupJournal j = journal("j" + std::to_string(i), JournalState::Applying, root(), {created(name, name)});
    j.pack_id = owners[i].first;
    j.scope_id = owners[i].second;
    ASSERT_TRUE(write_journal(setup_dir(), j));
  }
  // Another apply's journal write in progress.
  put_file(setup_dir() / "journal" / ".veltro-tmp-Zz9", "{");

  auto rolled = roll_back_unfinished_setups(setup_dir(), *fonts_, "brand", "s1");
  ASSERT_TRUE(rolled);
  EXPECT_EQ(*rolled, 1u);
  EXPECT_FALSE(fs::exists(root() / "f0.txt"));
  for (const char* kept : {"f1.txt", "f2.txt", "f3.txt"}) EXPECT_TRUE(fs::exists(root() / kept)) << kept;
  EXPECT_EQ(test::names_in(setup_dir() / "journal"),
            (std::set<std::string>{".veltro-tmp-Zz9", "j1.json", "j2.json", "j3.json"}));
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
