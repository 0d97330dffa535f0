/*
 * Checks what the setup planner decides for each pack file before anything is applied. The fixture
 * puts a pack, a scope and files that are already on disk into a temporary folder; a test may then
 * store an earlier manifest or change the scope, calls build, and compares components, operations,
 * conflicts and the serialized text. Order matters: the manifest takes its ids from what SetUp
 * filled in, and the plan reflects the disk at the moment build runs. Single rules are also tested
 * directly through plan_file_operation, saves_backup and keep_both_name.
 */
#include "setup/plan.hpp"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps the bytes equal to the text that gets hashed. The stream is a temporary,
  // closed at the end of the statement, so the file is complete before the planner reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// A Krita pack with one component per situation, planned against a scope
// whose folders a test prepares.
class SetupPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    packs = dir.path() / "packs";
    roots = dir.path() / "home" / "krita";
    setup = dir.path() / "setup";
    pack.id = "krita-brand";
    pack.version = "1.2.0";
    pack.title = "Marke";
    pack.program_id = "krita";
    pack.dir = packs / "krita";
    pack.packs_dir = packs;
    // Writes the content into the pack and records its hash from the same string, so pack and hash
    // agree. Source and target path are separate: "upd" is read from files/upd and goes to
    // palettes/upd.gpl under the root.
    auto file = [&](std::string id, std::string rel, std::string content, RootKind root = RootKind::KritaResources) {
      write_file(pack.dir / "files" / id, content);
      pack.files.push_back(PackFile{id, "files/" + id, root, rel, std::nullopt, std::nullopt});
      pack.sha256["files/" + id] = sha256_hex(content);
    };
    // The contents are chosen against the files written at the end of SetUp: "new" has no
    // counterpart on disk, "same" equals it, and the four after it meet something different at
    // their target.
    file("new", "palettes/new.gpl", "new");
    file("same", "palettes/same.gpl", "same");
    file("upd", "palettes/upd.gpl", "pack v2");
    file("mod", "palettes/mod.gpl", "pack v2");
    file("foreign", "palettes/foreign.gpl", "pack");
    file("folder", "palettes/folder.gpl", "pack");
    file("font", "Brand.ttf", "font bytes", RootKind::UserFonts);
    file("win", "win-only.gpl", "w");
    // Applies to the file added just before, so it must directly follow that call. build plans for
    // Linux, which drops this file.
    pack.files.back().platforms = std::vector<Os>{Os::Windows};
    file("old", "old-only.gpl", "o");
    // build passes version 5.2.2, which "<5" excludes. With both of its files gone, the component
    // "filtered" disappears from the plan.
    pack.files.back().program_versions = "<5";
    write_file(pack.dir / "ext.zip", "PK");

    // The label is read from c.id because the parameter id has already been moved from.
    auto component = [&](std::string id, ComponentKind kind, std::vector<std::string> files, bool optional = false) {
      PackComponent c;
      c.id = std::move(id);
      c.kind = kind;
      c.label = c.id;
      c.optional = optional;
      c.files = std::move(files);
      pack.components.push_back(std::move(c));
    };
    component("fresh", ComponentKind::Palette, {"new"});
    // The pack files with these ids are added only further down. That is enough, since the ids are
    // not looked up before build runs.
    component("mixed", ComponentKind::Palette, {"new2", "same2"});
    component("current", ComponentKind::Palette, {"same"}, true);
    component("outdated", ComponentKind::Palette, {"upd"});
    component("conflicts", ComponentKind::Palette, {"mod", "foreign", "folder"});
    component("fonts", ComponentKind::Fonts, {"font"});
    component("filtered", ComponentKind::Palette, {"win", "old"});
    component("ext", ComponentKind::Extension, {});
    // Added before new2, the reverse of the order in the component "mixed". The expected Skip,
    // Create therefore shows that the pack files set the order of the operations.
    file("same2", "palettes/same2.gpl", "same2");
    file("new2", "palettes/new2.gpl", "new2");
    // Index 0 is "fresh", the component whose JSON is compared. The fields here run colors,
    // formats, fonts, while the JSON puts fonts before formats.
    pack.components[0].preview = ComponentPreview{{"#112233"}, {"gpl"}, {"Brand"}};

    // Names the pack file by its id, not by its path. It adds an InstallFont operation after the
    // one that creates Brand.ttf.
    pack.actions.push_back(InstallFontAction{"font", "Brand"});
    // The backslash and the key order b, a are deliberate input: the plan has to name
    // cfg/veltro.json and write a before b. The value of b needs a library root, so without one
    // the whole operation is left out.
    pack.actions.push_back(WriteConfigAction{RootKind::KritaResources, "cfg\\veltro.json",
                                             {{"b", "{libraryRoot}/Vorlagen"}, {"a", "fest"}}});
    pack.actions.push_back(WriteConfigAction{RootKind::InkscapeProfile, "x.json", {}});  // no such root here
    pack.actions.push_back(BlenderExtensionInstallAction{"ext.zip"});
    // Not computed from the bytes of ext.zip. What counts is that previous_manifest carries the
    // same 64 characters, by which the planner takes the extension as installed already.
    pack.sha256["ext.zip"] = std::string(64, 'e');

    scope.scope_id = "0123456789ab";
    scope.program_id = "krita";
    scope.roots = {{RootKind::KritaResources, roots}, {RootKind::UserFonts, dir.path() / "fonts"}};

    // On disk: an unchanged earlier file, an earlier file the user changed,
    // a file of unknown origin and a folder where a file goes.
    write_file(roots / "palettes/same.gpl", "same");
    write_file(roots / "palettes/same2.gpl", "same2");
    // These are the bytes previous_manifest records for this path, so with a previous setup the
    // file is unchanged since and may be updated. Without one the same file is a conflict.
    write_file(roots / "palettes/upd.gpl", "pack v1");
    // Matches neither the recorded "pack v1" nor the pack's "pack v2", which makes it a file the
    // user modified.
    write_file(roots / "palettes/mod.gpl", "changed by the user");
    // previous_manifest has no entry for this path, so its origin stays unknown even with a
    // previous setup.
    write_file(roots / "palettes/foreign.gpl", "someone else's");
    // Occupies the first keep-both name with bytes other than the pack's, which forces the planner
    // on to the name with ", 2".
    write_file(roots / "palettes/foreign (Veltro 1.2.0).gpl", "taken");
    fs::create_directories(roots / "palettes/folder.gpl");
  }

  // A void function, as ASSERT_TRUE requires. It must run before build, which looks the manifest
  // up in the setup folder.
  void write_previous() { ASSERT_TRUE(serialize_setup_manifest(setup, previous_manifest())); }

  // The previous setup: an update and a file the user changed since, and the extension.
  Manifest previous_manifest() const {
    Manifest m;
    m.setup_id = "prev";
    // The lookup goes by pack id and scope id, so both come from the fixture. The version may
    // differ: 1.1.0 is still found as the setup before 1.2.0.
    m.pack_id = pack.id;
    m.pack_version = "1.1.0";
    m.scope_id = scope.scope_id;
    m.applied_at = "2026-12-01T00:00:00Z";
    m.sequence = 1;
    // The hashes are of what the setup wrote, not of what is on disk now; comparing the two tells
    // an update from a user's change. The 7 is the length of "pack v1".
    m.entries = {{"outdated", RootKind::KritaResources, "palettes/upd.gpl", EntryOp::Create, sha256_hex("pack v1"), 7, {}},
                 {"conflicts", RootKind::KritaResources, "palettes/mod.gpl", EntryOp::Create, sha256_hex("pack v1"), 7, {}}};
    m.actions = {{"blenderExtensionInstall", std::string(64, 'e'), 0, "/b", "ext"}};
    return m;
  }

  // Plans afresh from the pack, scope and disk as they are now, so a test can change one of them
  // and call again. The default library path ends in a separator on purpose, to show that it is
  // dropped.
  tl::expected<SetupPlan, SetupError> build(std::optional<fs::path> library = fs::path("/srv/Bibliothek/")) {
    SetupPlanInput in;
    in.program_version = "5.2.2";
    in.library_root = std::move(library);
    in.pack = &pack;
    in.scope = &scope;
    in.setup_dir = setup;
    // Fixed rather than taken from the machine, so the file for Windows alone is filtered out
    // wherever the tests run.
    in.os = Os::Linux;
    return build_setup_plan(in);
  }

  // GoogleTest creates a new fixture object for each test, so a test may change the pack, the
  // scope and the files without affecting another.
  test::TempDir dir;
  fs::path packs, roots, setup;
  SetupPack pack;
  ResolvedScope scope;
};

// Returns a pointer into the plan, valid only as long as the plan lives, or null if no component
// has the id. A component without operations is not in the plan, so "filtered" would give null.
const PlanComponent* component(const SetupPlan& plan, std::string_view id) {
  for (const auto& c : plan.components) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Keeps the order of the operations, so a comparison checks their sequence as well as their kinds.
std::vector<OperationKind> kinds(const PlanComponent& c) {
  std::vector<OperationKind> out;
  for (const auto& op : c.operations) out.push_back(op.kind);
  return out;
}

TEST_F(SetupPlanTest, DecisionsConflictsAndComponentStates) {
  write_previous();
  auto plan = build();
  ASSERT_TRUE(plan) << setup_error_text(plan.error());
  using K = OperationKind;
  struct Expect {
    const char* id;
    ComponentStatus status;
    std::vector<K> ops;
  };
  const Expect expected[] = {
      {"fresh", ComponentStatus::New, {K::Create}},
      {"mixed", ComponentStatus::Partial, {K::Skip, K::Create}},  // in the order of the pack files
      {"current", ComponentStatus::Current, {K::Skip}},
      {"outdated", ComponentStatus::Outdated, {K::Update}},
      {"conflicts", ComponentStatus::UserModified, {K::Conflict, K::Conflict, K::Conflict}},
      {"fonts", ComponentStatus::Partial, {K::Create, K::InstallFont}},
      // The extension is installed already; only the configuration is left.
      {"ext", ComponentStatus::New, {K::WriteConfig}},
  };
  ASSERT_EQ(plan->components.size(), std::size(expected));  // "filtered" has no operation here
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.id);
    const auto* c = component(*plan, e.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->status, e.status);
    EXPECT_EQ(kinds(*c), e.ops);
  }
  // Only the update replaces what the previous setup wrote, so only it is saved first.
  EXPECT_TRUE(component(*plan, "outdated")->operations[0].backup);
  for (const auto& op : component(*plan, "conflicts")->operations) EXPECT_FALSE(op.backup);
  EXPECT_FALSE(component(*plan, "fresh")->operations[0].backup);
  EXPECT_FALSE(component(*plan, "current")->default_selected);
  EXPECT_TRUE(component(*plan, "fresh")->default_selected);

  ASSERT_EQ(plan->conflicts.size(), 3u);
  // Conflicts come in the order of the pack files: mod, foreign, folder. The first is UserModified
  // because the manifest lists its path with another hash; the other two paths are not in the
  // manifest.
  EXPECT_EQ(plan->conflicts[0].reason, ConflictReason::UserModified);
  EXPECT_EQ(plan->conflicts[1].reason, ConflictReason::ForeignFile);
  EXPECT_EQ(plan->conflicts[2].reason, ConflictReason::ForeignFile);  // a folder in the way
  // The id is a hash of root name, colon and relative path, without any content, so planning the
  // same target again gives the same id. The operation carries it too, which links it to its
  // conflict.
  EXPECT_EQ(plan->conflicts[0].conflict_id, short_hash("kritaResources:palettes/mod.gpl"));
  EXPECT_EQ(plan->conflicts[0].keep_both_name, "mod (Veltro 1.2.0).gpl");
  // "foreign (Veltro 1.2.0).gpl" exists with the bytes "taken", not the pack's, so the next free
  // name is offered. Numbering starts at 2.
  EXPECT_EQ(plan->conflicts[1].keep_both_name, "foreign (Veltro 1.2.0, 2).gpl");
  EXPECT_EQ(component(*plan, "conflicts")->operations[0].conflict_id, plan->conflicts[0].conflict_id);
  ASSERT_TRUE(plan->previous);
  EXPECT_EQ(plan->previous->setup_id, "prev");
  EXPECT_TRUE(plan->previous->undo_available);

  // The configuration text: keys in order, the library root with "/" and no trailing separator.
  const auto config = std::find_if(plan->operations.begin(), plan->operations.end(),
                                    [](const PlannedOperation& op) { return op.source_id == "config:cfg/veltro.json"; });
  ASSERT_NE(config, plan->operations.end());
  // With the separator kept, "/srv/Bibliothek/" and "/Vorlagen" would join to a double slash.
  // std::get throws if the operation holds another payload.
  EXPECT_EQ(std::get<PlannedOperation::WriteConfig>(config->payload).text,
            "{\n  \"a\": \"fest\",\n  \"b\": \"/srv/Bibliothek/Vorlagen\"\n}\n");
  // The backslash in the pack's path became a folder level: the target is veltro.json inside cfg.
  EXPECT_EQ(config->target, roots / "cfg" / "veltro.json");

  // Only fragments are compared. The first stops at the target's opening quote and the last at
  // that of createdAt, because a temporary path and a time differ between runs.
  const std::string json = serialize_setup_plan(*plan);
  EXPECT_NE(json.find(R"("components":[{"id":"fresh","kind":"palette","label":"fresh","optional":false,)"
                      R"("defaultSelected":true,"status":"new","preview":{"colors":["#112233"],"fonts":["Brand"],)"
                      R"("formats":["gpl"]},"operations":[{"kind":"create","target":")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("reason":"userModified","keepBothName":"mod (Veltro 1.2.0).gpl"})"), std::string::npos);
  EXPECT_NE(json.find(R"("sourceId":"upd","bytes":7,"conflictId":null,"backup":true})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("programRunning":false,"restartHint":false,"createdAt":")"), std::string::npos);
}

TEST_F(SetupPlanTest, FirstSetupLeavesOutWhatCannotApply) {
  auto plan = build(std::nullopt);  // no library root: the configuration needing it is left out
  ASSERT_TRUE(plan) << setup_error_text(plan.error());
  EXPECT_FALSE(plan->previous);
  // Without a previous setup every differing file is foreign; the extension
  // is still to install but makes nothing outdated.
  EXPECT_EQ(component(*plan, "outdated")->status, ComponentStatus::UserModified);
  EXPECT_EQ(component(*plan, "ext")->status, ComponentStatus::Current);
  EXPECT_EQ(kinds(*component(*plan, "ext")), std::vector<OperationKind>{OperationKind::BlenderExtension});
  EXPECT_EQ(component(*plan, "ext")->operations[0].target, "");  // the scope has no extensions folder
}

TEST_F(SetupPlanTest, Failures) {
  scope.unsupported = SetupUnsupportedReason::ProgramVersion;
  ASSERT_FALSE(build());
  EXPECT_EQ(setup_error_text(build().error()), "Einrichtung nicht möglich (krita-brand): ProgramVersion");
  // Cleared so that the second case can fail only for the missing root.
  scope.unsupported.reset();
  // A pack file whose root is missing fails the whole plan, unlike the Inkscape configuration in
  // SetUp, which is merely left out.
  scope.roots.erase(RootKind::UserFonts);
  EXPECT_EQ(setup_error_text(build().error()),
            "Paket ungültig: krita-brand: Wurzel userFonts gibt es für diese Installation nicht");
}

// A copy that an earlier keep-both placed beside the user's file with the
// pack's bytes is the pack's file in place: no conflict, no further copy.
TEST_F(SetupPlanTest, APackFileKeptBesideTheUsersFileIsInPlace) {
  write_previous();
  struct Case {
    const char* name;
    std::map<std::string, std::string> beside;  // keep-both names under palettes/, "<dir>" for a folder
    FileDecision::Action action;
    // For a Skip, the copy that already holds the pack's bytes; for a Conflict, the first free
    // name for a new copy.
    std::string keep_both_rel;
  };
  const Case cases[] = {
      // A skip names the copy that holds the pack's bytes: a font is registered there.
      {"the copy holds the pack's bytes", {{"mod (Veltro 1.2.0).gpl", "pack v2"}}, FileDecision::Action::Skip,
       "palettes/mod (Veltro 1.2.0).gpl"},
      {"a later copy holds them",
       {{"mod (Veltro 1.2.0).gpl", "older"}, {"mod (Veltro 1.2.0, 2).gpl", "pack v2"}},
       FileDecision::Action::Skip,
       "palettes/mod (Veltro 1.2.0, 2).gpl"},
      {"a folder takes the first name",
       {{"mod (Veltro 1.2.0).gpl", "<dir>"}, {"mod (Veltro 1.2.0, 2).gpl", "pack v2"}},
       FileDecision::Action::Skip,
       "palettes/mod (Veltro 1.2.0, 2).gpl"},
      {"the copy was changed since", {{"mod (Veltro 1.2.0).gpl", "older"}}, FileDecision::Action::Conflict,
       "palettes/mod (Veltro 1.2.0, 2).gpl"},
      {"the copy of another version", {{"mod (Veltro 1.1.0).gpl", "pack v2"}}, FileDecision::Action::Conflict,
       "palettes/mod (Veltro 1.2.0).gpl"},
  };
  // Loaded once for all cases. Its entries hold relative paths, so they also match under the
  // separate root each case creates.
  const auto previous = find_latest_manifest(setup, pack.id, scope.scope_id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root per case, since a copy left by an earlier case would change the result of the
    // next.
    test::TempDir root;
    write_file(root.path() / "palettes/mod.gpl", "changed by the user");
    for (const auto& [name, content] : c.beside) {
      if (content == "<dir>") {
        fs::create_directories(root.path() / "palettes" / name);
      } else {
        write_file(root.path() / "palettes" / name, content);
      }
    }
    // The version becomes part of the names searched, so a copy named for 1.1.0 is not considered
    // even with the right bytes. If the 1.2.0 copy holds "older", the search goes on and ends at
    // the free name with ", 2".
    auto d = plan_file_operation(previous, RootKind::KritaResources, "palettes/mod.gpl", root.path() / "palettes/mod.gpl",
                                 sha256_hex("pack v2"), "1.2.0", root.path());
    ASSERT_TRUE(d) << setup_error_text(d.error());
    EXPECT_EQ(d->action, c.action);
    EXPECT_EQ(d->keep_both_rel, c.keep_both_rel);
  }

  // With the pack's file beside every file in the way, the component is current.
  write_file(roots / "palettes/mod (Veltro 1.2.0).gpl", "pack v2");
  // Needs the ", 2" because SetUp filled the first name with "taken". For folder.gpl the first
  // name is still free.
  write_file(roots / "palettes/foreign (Veltro 1.2.0, 2).gpl", "pack");
  write_file(roots / "palettes/folder (Veltro 1.2.0).gpl", "pack");
  auto plan = build();
  ASSERT_TRUE(plan) << setup_error_text(plan.error());
  EXPECT_EQ(component(*plan, "conflicts")->status, ComponentStatus::Current);
  EXPECT_EQ(kinds(*component(*plan, "conflicts")),
            (std::vector<OperationKind>{OperationKind::Skip, OperationKind::Skip, OperationKind::Skip}));
  EXPECT_TRUE(plan->conflicts.empty());
}

// A font file found in place with the pack's bytes is registered only when
// the previous setup wrote it; the user's own copy is not the setup's.
TEST_F(SetupPlanTest, AFontFoundInPlaceIsRegisteredOnlyWhereTheSetupWroteIt) {
  using K = OperationKind;
  struct Case {
    const char* name;
    bool previous;             // a setup of the pack before
    bool previous_wrote;       // it wrote Brand.ttf
    bool previous_registered;  // and registered it
    std::vector<K> ops;
  };
  const Case cases[] = {
      {"the user's own copy, no setup before", false, false, false, {K::Skip}},
      {"the user's own copy, a setup before that did not write it", true, false, false, {K::Skip}},
      {"written before, its registration failed", true, true, false, {K::Skip, K::InstallFont}},
      {"written and registered before", true, true, true, {K::Skip}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the manifest of the case before has to go, or a case without
    // a previous setup would find one.
    fs::remove_all(setup);
    write_file(dir.path() / "fonts" / "Brand.ttf", "font bytes");
    if (c.previous) {
      Manifest m = previous_manifest();
      if (c.previous_wrote) {
        // This entry is what makes the font file the setup's own; 10 is the length of "font
        // bytes".
        m.entries.push_back({"fonts", RootKind::UserFonts, "Brand.ttf", EntryOp::Create, sha256_hex("font bytes"), 10, {}});
      }
      // Registration is recorded apart from the file entry. With the entry but no font record, the
      // file is skipped and InstallFont is planned again.
      if (c.previous_registered) m.fonts = {{RootKind::UserFonts, "Brand.ttf", "Brand", "Brand"}};
      ASSERT_TRUE(serialize_setup_manifest(setup, m));
    }
    auto plan = build();
    ASSERT_TRUE(plan) << setup_error_text(plan.error());
    EXPECT_EQ(kinds(*component(*plan, "fonts")), c.ops);
    const auto font = std::find_if(plan->operations.begin(), plan->operations.end(),
                                   [](const PlannedOperation& op) { return op.source_id == "font:font"; });
    ASSERT_NE(font, plan->operations.end());
    // The font operation stays in the plan's full list in every case, but the component shows it
    // only while it is pending, as the second of two operations.
    EXPECT_EQ(font->pending, c.ops.size() == 2);
  }
}

TEST(SetupSavesBackup, OnlyAFileOrConfigurationUpdateSavesWhatItReplaces) {
  using A = FileDecision::Action;
  // Empty payloads are enough: the answer depends on the payload's type and the action, not on its
  // contents.
  const PlannedOperation::File file{};
  const PlannedOperation::WriteConfig config{};
  const PlannedOperation::InstallFont font{};
  struct Case {
    // Has to match the type of PlannedOperation's payload, because the whole variant is assigned
    // to it below.
    std::variant<PlannedOperation::File, PlannedOperation::WriteConfig, PlannedOperation::InstallFont,
                 PlannedOperation::BlenderExtension>
        payload;
    A action;
    bool backup;
  };
  const Case cases[] = {
      {file, A::Update, true},    {config, A::Update, true},   {file, A::Create, false},
      {file, A::Skip, false},     {file, A::Conflict, false},  {config, A::Create, false},
      {font, A::Update, false},  // registering a font replaces no file
  };
  for (const Case& c : cases) {
    PlannedOperation op;
    op.payload = c.payload;
    op.decision.action = c.action;
    EXPECT_EQ(saves_backup(op), c.backup) << static_cast<int>(c.action) << " " << c.payload.index();
  }
}

// The target itself need not exist: the first call runs on an empty folder and still returns a
// name beside it.
TEST(SetupKeepBothName, NamesBesideTheTarget) {
  test::TempDir dir;
  EXPECT_EQ(keep_both_name("palettes/Brand.kpl", "1.2.0", dir.path()), "palettes/Brand (Veltro 1.2.0).kpl");
  write_file(dir.path() / "palettes/Brand (Veltro 1.2.0).kpl", "");
  write_file(dir.path() / "palettes/Brand (Veltro 1.2.0, 2).kpl", "");
  // Both the plain name and ", 2" are taken now, so the search moves on to 3.
  EXPECT_EQ(keep_both_name("palettes/Brand.kpl", "1.2.0", dir.path()), "palettes/Brand (Veltro 1.2.0, 3).kpl");
  // A leading dot starts no extension, so the suffix goes after the whole name.
  EXPECT_EQ(keep_both_name(".config", "1.2.0", dir.path()), ".config (Veltro 1.2.0)");
  // The dot belongs to the folder a.b, not to the file, so the suffix goes at the end.
  EXPECT_EQ(keep_both_name("a.b/noext", "2.0.0", dir.path()), "a.b/noext (Veltro 2.0.0)");
}

}  // namespace
}  // namespace veltro
