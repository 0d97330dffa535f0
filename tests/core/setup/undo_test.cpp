/*
 * Applies setups to temporary folders, takes them back and checks what is left: files, fonts,
 * backups, the stored manifest and the error returned. Most tests follow one path, in which the
 * fixture collects planned operations, apply writes them and stores a manifest under the setup
 * folder, and undo_setup_in works from that setup's id. Some tests rewrite or add manifests
 * between apply and undo to reach states the apply alone does not produce there. The history test
 * at the end touches no disk and builds its manifests by hand.
 */
#include "setup/undo.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "setup/history.hpp"
#include "setup/manifest_store.hpp"
#include "setup/plan.hpp"
#include "setup_fakes.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::put_file;
using Action = FileDecision::Action;

// The undo gets the fixture's own font and runner fakes, so a test reads the calls it made from
// f.fonts and f.runner.
UndoContext undo_context(const test::PlanFixture& f) {
  return UndoContext{f.setup_dir(), f.fonts, f.runner, f.dir.path()};
}

// Turns every outcome into text, so one EXPECT_EQ on the reason also shows what came instead:
// "(undone)" for a success, the full error text for an error that is not InvalidInput.
std::string invalid_reason(const tl::expected<SetupUndoResult, SetupError>& undone) {
  if (undone) return "(undone)";
  const auto* invalid = std::get_if<InvalidInput>(&undone.error().v);
  return invalid ? invalid->reason : setup_error_text(undone.error());
}

// Each file stands for one fate. b.txt comes back from its backup (restored 1), pal/a.txt and
// Brand.ttf did not exist before and are deleted (removed 2), and edited.txt no longer holds the
// bytes the setup wrote, so it stays and is reported as kept.
TEST(SetupUndo, TakesBackFilesAndFontsWhereTheUserLeftThemAndMarksTheManifest) {
  test::PlanFixture f;
  f.component("all");
  // Must be there before the apply: these are the bytes that go into the backup and have to come
  // back.
  put_file(f.root() / "b.txt", "user b");
  f.file("all", "pal/a.txt", "new a");
  const PlannedOperation& b = f.file("all", "b.txt", "new b", Action::Conflict);
  f.file("all", "edited.txt", "new e");
  f.file("all", "Brand.ttf", "font", Action::Create, RootKind::UserFonts);
  f.font("all", "Brand.ttf", "Brand Sans");
  SetupApplyReq req;
  req.resolutions[b.decision.conflict_id] = ConflictChoice::Overwrite;
  auto applied = f.apply(req);
  ASSERT_TRUE(applied);
  // Changed after the apply, so the content on disk differs from the "new e" the setup wrote.
  put_file(f.root() / "edited.txt", "the user's edit");
  // Drops what was recorded up to here; the list checked below then holds the undo's calls alone.
  f.fonts->calls.clear();

  auto undone = undo_setup_in(undo_context(f), applied->setup_id);
  ASSERT_TRUE(undone) << setup_error_text(undone.error());
  EXPECT_EQ(undone->restored, 1u);
  EXPECT_EQ(undone->removed, 2u);
  EXPECT_EQ(undone->fonts_removed, 1u);
  // Kept files are reported by their display path under "~", not by the temporary folder's
  // absolute path.
  EXPECT_EQ(undone->kept_modified, (std::vector<std::string>{"~/krita/edited.txt"}));
  EXPECT_EQ(test::tree_of(f.root()), (std::map<std::string, std::string>{{"b.txt", "user b"},
                                                                        {"edited.txt", "the user's edit"}}));
  // The order counts: the font is unregistered first, and one broadcast follows.
  EXPECT_EQ(f.fonts->calls, (std::vector<std::string>{"unregister " + (f.fonts_root() / "Brand.ttf").string(),
                                                      "broadcast"}));
  // Read back from disk, so the checks see the stored record and not just the returned result.
  const Manifest m = **load_manifest(f.setup_dir(), applied->setup_id);
  EXPECT_EQ(m.status, SetupRecordStatus::Undone);
  ASSERT_TRUE(m.undone_at);
  EXPECT_EQ(m.entries.size(), 4u);  // the history keeps what was done
  // The only backup went back to b.txt, and its folder under "backups" is gone with it.
  EXPECT_TRUE(f.names("backups").empty());
  // Compares the whole text, which fixes the member names and their order. It also covers
  // extensionsRemoved, which no check above reads.
  EXPECT_EQ(serialize_setup_undo_result(*undone),
            R"({"setupId":")" + applied->setup_id +
                R"(","restored":1,"removed":2,"keptModified":["~/krita/edited.txt"],"fontsRemoved":1,"extensionsRemoved":0})");
}

// The user's own font, with the pack font's bytes, already in the fonts
// folder and known to Windows: the setup finds it in place and leaves it to
// the user, and so does its undo (the Windows registration over recorded calls).
TEST(SetupUndo, AFontFoundInPlaceStaysRegisteredAsTheUserHadIt) {
  test::TempDir dir;
  const fs::path fonts_dir = dir.path() / "fonts";
  const fs::path setup_dir = dir.path() / "setup";
  SetupPack pack;
  pack.id = "brand-fonts";
  pack.version = "1.0.0";
  pack.title = "Schriften";
  pack.packs_dir = dir.path() / "packs";
  pack.dir = pack.packs_dir / "brand-fonts";
  // The same bytes as the file put into the fonts folder below. That equality is what lets the
  // plan treat the font as already in place; with other bytes this would be a different case.
  put_file(pack.dir / "files" / "Brand.ttf", "font bytes");
  pack.files.push_back(PackFile{"font", "files/Brand.ttf", RootKind::UserFonts, "Brand.ttf", std::nullopt, std::nullopt});
  PackComponent fonts_component;
  fonts_component.id = "fonts";
  fonts_component.kind = ComponentKind::Fonts;
  fonts_component.label = "Schriften";
  fonts_component.files = {"font"};
  pack.components.push_back(fonts_component);
  pack.actions.push_back(InstallFontAction{"font", "Brand Sans (TrueType)"});
  ResolvedScope scope;
  scope.scope_id = "0123456789ab";
  scope.roots = {{RootKind::UserFonts, fonts_dir}};
  // Has to be on disk before build_setup_plan runs, because the plan depends on what it finds
  // there.
  put_file(fonts_dir / "Brand.ttf", "font bytes");

  SetupPlanInput in;
  // The input holds plain pointers, so pack and scope must outlive it.
  in.pack = &pack;
  in.scope = &scope;
  in.setup_dir = setup_dir;
  in.os = Os::Windows;
  auto plan = build_setup_plan(in);
  ASSERT_TRUE(plan) << setup_error_text(plan.error());
  auto calls = std::make_shared<test::FakeFontCalls>();
  // The registry class itself runs here, and just the system calls beneath it are recorded. Apply
  // and undo share this one object.
  auto fonts = std::make_shared<win::WindowsFontRegistry>(calls);
  ApplyContext ctx;
  ctx.setup_dir = setup_dir;
  ctx.fonts = fonts;
  ctx.job_id = "job-1";
  auto applied = apply_setup_plan(*plan, SetupApplyReq{}, ctx, {}, CancellationToken{});
  ASSERT_TRUE(applied) << setup_error_text(applied.error());
  // Asks for the broadcast outright: the apply registered nothing, so even this call must leave no
  // trace in the record.
  fonts->broadcast_font_change();
  EXPECT_TRUE(calls->calls.empty());

  // The runner may be null because this pack has no action that starts a program.
  auto undone = undo_setup_in(UndoContext{setup_dir, fonts, nullptr, dir.path()}, applied->setup_id);
  ASSERT_TRUE(undone) << setup_error_text(undone.error());
  EXPECT_EQ(undone->fonts_removed, 0u);
  EXPECT_TRUE(calls->calls.empty());  // no "remove", no "delete Brand Sans (TrueType)"
  EXPECT_EQ(read_text(fonts_dir / "Brand.ttf"), "font bytes");
}

TEST(SetupUndo, LeavesTheTemporaryFilesOfOtherWritesInItsFoldersAlone) {
  test::PlanFixture f;
  f.component("all");
  f.file("all", "a.txt", "new a");
  auto applied = f.apply();
  ASSERT_TRUE(applied);
  // Another apply writing into the same folder right now.
  put_file(f.root() / ".veltro-tmp-Other1", "half written");

  // a.txt goes, but the neighbour with the temporary name stays: the undo must not sweep a folder
  // by name pattern, or it would destroy a write that is still running.
  ASSERT_TRUE(undo_setup_in(undo_context(f), applied->setup_id));
  EXPECT_EQ(test::tree_of(f.root()), (std::map<std::string, std::string>{{".veltro-tmp-Other1", "half written"}}));
}

TEST(SetupUndo, ABackupThatCannotBePutBackStaysAndTheSetupWithIt) {
  test::PlanFixture f;
  f.component("all");
  put_file(f.root() / "b.txt", "user b");
  const PlannedOperation& b = f.file("all", "b.txt", "new b", Action::Conflict);
  SetupApplyReq req;
  // A conflict is settled through its id. Overwriting replaces the user's file, and so a backup
  // exists that the undo has to put back.
  req.resolutions[b.decision.conflict_id] = ConflictChoice::Overwrite;
  auto applied = f.apply(req);
  ASSERT_TRUE(applied);
  // A folder in the file's place refuses the restore.
  fs::remove(f.root() / "b.txt");
  // The inner folder keeps b.txt from being empty, so a plain remove cannot clear it out of the
  // way either.
  fs::create_directories(f.root() / "b.txt" / "inhalt");

  auto undone = undo_setup_in(undo_context(f), applied->setup_id);
  ASSERT_FALSE(undone);
  EXPECT_TRUE(std::holds_alternative<IoError>(undone.error().v)) << setup_error_text(undone.error());
  // Backups lie under the setup id, then the root's name, then the relative path. After the
  // failure this is the last copy of the user's file, so it must survive.
  EXPECT_EQ(read_text(f.setup_dir() / "backups" / applied->setup_id / "kritaResources" / "b.txt"), "user b");
  // The status may change only once everything is back. A manifest marked Undone here would make
  // the second attempt below fail as already taken back.
  EXPECT_EQ((**load_manifest(f.setup_dir(), applied->setup_id)).status, SetupRecordStatus::Applied);

  // Once the place is free again, the undo goes through.
  fs::remove_all(f.root() / "b.txt");
  ASSERT_TRUE(undo_setup_in(undo_context(f), applied->setup_id));
  EXPECT_EQ(read_text(f.root() / "b.txt"), "user b");
  EXPECT_TRUE(f.names("backups").empty());
}

TEST(SetupUndo, OnlyTheNewestActiveSetupOfAScopeCanBeUndone) {
  test::PlanFixture f;
  f.component("all");
  f.file("all", "a.txt", "a");
  auto first = f.apply();
  ASSERT_TRUE(first);
  // The fixture keeps its plan between applies; without this the second setup would contain a.txt
  // as well.
  f.plan.operations.clear();
  f.file("all", "b.txt", "b");
  auto second = f.apply();
  ASSERT_TRUE(second);
  const UndoContext ctx = undo_context(f);

  // The second setup is still active and newer, so the first one is refused.
  EXPECT_EQ(invalid_reason(undo_setup_in(ctx, first->setup_id)),
            "Nur die jüngste Einrichtung dieses Bereichs lässt sich zurücknehmen");
  ASSERT_TRUE(undo_setup_in(ctx, second->setup_id));
  EXPECT_EQ(invalid_reason(undo_setup_in(ctx, second->setup_id)), "Diese Einrichtung ist schon zurückgenommen");
  // With the second setup undone, the first is now the newest active one, and the same call that
  // was refused above succeeds.
  ASSERT_TRUE(undo_setup_in(ctx, first->setup_id));
  EXPECT_TRUE(test::tree_of(f.root()).empty());
  // An unknown id is its own kind of error, NotFound, and not InvalidInput as in the two refusals
  // above.
  auto missing = undo_setup_in(ctx, "no-such-setup");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<SetupError::NotFound>(missing.error().v));
}

TEST(SetupUndo, FilesThatAnotherPacksActiveSetupOwnsStay) {
  test::PlanFixture f;
  f.component("all");
  f.file("all", "shared.txt", "same bytes");
  f.file("all", "own.txt", "own");
  auto applied = f.apply();
  ASSERT_TRUE(applied);
  // Another pack wrote the same file with the same content; an older setup
  // of this same pack and scope gives no such protection.
  Manifest other = **load_manifest(f.setup_dir(), applied->setup_id);
  other.setup_id = "other-pack";
  other.pack_id = "other";
  other.sequence = 1;
  // Entries follow the order of the plan, so index 1 is own.txt and the other pack is left
  // claiming shared.txt alone.
  other.entries.erase(other.entries.begin() + 1);
  ASSERT_TRUE(serialize_setup_manifest(f.setup_dir(), other));
  // Both copies keep the Applied status, so pack and scope decide the protection here, not whether
  // a setup is active.
  Manifest older = other;
  older.setup_id = "older-same-scope";
  older.pack_id = "brand";
  older.sequence = 0;
  older.entries = {other.entries[0]};
  // Names own.txt, the very file that must still be removed: a claim from the same pack and scope
  // does not count.
  older.entries[0].rel = "own.txt";
  ASSERT_TRUE(serialize_setup_manifest(f.setup_dir(), older));

  // Checks the claims on their own first, so a failure shows whether the claim or the removal went
  // wrong.
  const ClaimedPaths claimed =
      claimed_by_other_setups(list_manifests(f.setup_dir()), **load_manifest(f.setup_dir(), applied->setup_id));
  EXPECT_EQ(claimed, (ClaimedPaths{f.root() / "shared.txt"}));
  auto undone = undo_setup_in(undo_context(f), applied->setup_id);
  ASSERT_TRUE(undone);
  // Counts own.txt; the protected shared.txt is left out of the number.
  EXPECT_EQ(undone->removed, 1u);
  EXPECT_EQ(read_text(f.root() / "shared.txt"), "same bytes");
  EXPECT_FALSE(fs::exists(f.root() / "own.txt"));
}

TEST(SetupUndo, RemovesTheExtensionsBlenderInstalled) {
  test::PlanFixture f;
  f.component("all");
  f.file("all", "a.txt", "a");
  ASSERT_TRUE(f.apply());
  // Takes the manifest of a real apply and swaps in its actions, so no Blender has to be present.
  Manifest m = list_manifests(f.setup_dir()).at(0);
  const std::string exe = (f.dir.path() / "blender").string();
  // Two of the five entries qualify for a removal, "removed_ok" and "refused". The third carries a
  // 1 where the others have 0, the fourth has no program path and the fifth has no extension id;
  // none of these may start a process.
  m.actions = {ActionEntry{"blenderExtensionInstall", "s", 0, exe, "removed_ok"},
               ActionEntry{"blenderExtensionInstall", "s", 0, exe, "refused"},
               ActionEntry{"blenderExtensionInstall", "s", 1, exe, "failed_install"},
               ActionEntry{"blenderExtensionInstall", "s", 0, std::nullopt, "no_exe"},
               ActionEntry{"blenderExtensionInstall", "s", 0, exe, std::nullopt}};
  ASSERT_TRUE(serialize_setup_manifest(f.setup_dir(), m));
  // Answers by the last argument, the extension id, and fails the one named "refused".
  f.runner->answer = [](const test::RunCall& call) {
    return tl::expected<ProcessOutput, IoError>(ProcessOutput{call.args.back() == "refused" ? 1 : 0, "", ""});
  };
  auto undone = undo_setup_in(undo_context(f), m.setup_id);
  // A refused removal does not fail the undo. It is merely not counted, hence 1 removed from 2
  // calls.
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->extensions_removed, 1u);
  const auto calls = f.runner->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].program, fs::path(exe));
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--command", "extension", "remove", "removed_ok"}));
  EXPECT_EQ(calls[1].args.back(), "refused");
}

// Version and time are the same in every manifest, so a listing can get its order from the
// sequence number alone.
Manifest stored(std::string id, std::string pack, std::string scope, std::uint64_t seq, SetupRecordStatus status) {
  Manifest m;
  m.setup_id = std::move(id);
  m.pack_id = std::move(pack);
  m.scope_id = std::move(scope);
  m.sequence = seq;
  m.status = status;
  m.pack_version = "1.0.0";
  m.applied_at = "2026-12-19T08:00:00Z";
  return m;
}

TEST(SetupHistory, ListsTheScopesSetupsNewestFirstWithTheOneThatCanBeUndone) {
  using S = SetupRecordStatus;
  // The expected list is ordered, so a case checks the sorting and the undo flag together.
  struct Case {
    std::string name;
    std::vector<Manifest> manifests;
    std::vector<std::pair<std::string, bool>> expected;  // id, undoAvailable
  };
  // Partial counts as active, so C is offered in the first case and the applied A is not. An
  // undone setup is passed over: with C undone, the offer moves to B. At most one entry carries
  // the flag, and manifests of another pack or scope neither appear nor take it away, even with a
  // higher sequence.
  const std::vector<Case> cases = {
      {"newest partial",
       {stored("A", "p", "s", 1, S::Applied), stored("B", "p", "s", 2, S::Undone), stored("C", "p", "s", 3, S::Partial)},
       {{"C", true}, {"B", false}, {"A", false}}},
      {"newest undone",
       {stored("A", "p", "s", 1, S::Applied), stored("B", "p", "s", 2, S::Applied), stored("C", "p", "s", 3, S::Undone)},
       {{"C", false}, {"B", true}, {"A", false}}},
      {"all undone", {stored("A", "p", "s", 1, S::Undone), stored("B", "p", "s", 2, S::Undone)}, {{"B", false}, {"A", false}}},
      {"other packs and scopes",
       {stored("A", "p", "s", 1, S::Applied), stored("X", "q", "s", 2, S::Applied), stored("Y", "p", "t", 3, S::Applied)},
       {{"A", true}}},
      {"never set up", {stored("X", "q", "s", 1, S::Applied)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& r : setup_history_records(c.manifests, "p", "s", std::nullopt)) got.emplace_back(r.setup_id, r.undo_available);
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(serialize_setup_history({}), "[]");
}

}  // namespace
}  // namespace veltro
