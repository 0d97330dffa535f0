/*
 * Runs the on-disk store of setup manifests against temporary directories. Manifests from a small
 * factory go through the real serializer into the manifests folder and come back as sorted
 * listings, lookups by id, sequence numbers and the status of a pack in each scope. Stray files,
 * cut-off JSON and invalid ids lie beside the good ones to pin what is skipped, what is an error
 * and what must survive a removal. Record conversion and version order are checked in memory,
 * without a directory.
 */
#include "setup/manifest_store.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Names the only component after the id, so manifest("m1", ...) holds "c-m1" and a later check can
// tell which manifest a status was taken from. applied_at is the same in each result, so two
// manifests with equal sequences are ordered by id.
Manifest manifest(std::string id, std::string pack, std::string scope, std::uint64_t seq,
                  SetupRecordStatus status = SetupRecordStatus::Applied, std::string version = "1.0.0") {
  Manifest m;
  m.setup_id = std::move(id);
  m.pack_id = std::move(pack);
  m.scope_id = std::move(scope);
  m.sequence = seq;
  m.status = status;
  m.pack_version = std::move(version);
  m.applied_at = "2026-12-19T08:00:00Z";
  // Reads m.setup_id, because id was moved from above and its value can no longer be relied on.
  m.components = {"c-" + m.setup_id};
  return m;
}

// Goes around the serializer to place content it would not write. The parent folders come first
// because an ofstream does not create them; the temporary stream closes at the end of its
// statement, so the text is on disk before the next call reads it.
void write_raw(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(SetupManifestStore, ListsOnlyReadableJsonFilesInSetupOrder) {
  test::TempDir dir;
  // Before the first write the listing is empty rather than an error, and with no stored sequence
  // to exceed the clock value 42 is used unchanged.
  EXPECT_TRUE(list_manifests(dir.path()).empty());
  EXPECT_EQ(next_setup_sequence(dir.path(), 42), 42u);

  // Written as b, a, c with sequences 5, 5, 3. The expected order c, a, b comes from the lowest
  // sequence first, then the id, since the times are equal.
  ASSERT_TRUE(serialize_setup_manifest(dir.path(), manifest("b", "p", "s", 5)));
  ASSERT_TRUE(serialize_setup_manifest(dir.path(), manifest("a", "p", "s", 5)));
  ASSERT_TRUE(serialize_setup_manifest(dir.path(), manifest("c", "p", "s", 3)));
  const fs::path folder = dir.path() / "manifests";
  // Listed under the id inside, whatever the file name.
  fs::copy_file(folder / "c.json", folder / "renamed.json");
  // Has to follow the copy above, which reads c.json. Two files now hold the id "c", yet the list
  // below expects it once.
  fs::rename(folder / "c.json", folder / "C.JSON");
  // This copy and the next both hold the id "a"; picking up either as a further manifest would put
  // a second "a" in the list.
  fs::copy_file(folder / "a.json", folder / ".json");
  fs::copy_file(folder / "a.json", folder / ".veltro-tmp-abcdef");
  // A directory with a manifest's name and a file with broken JSON must not cost the caller the
  // readable manifests.
  fs::create_directories(folder / "dir.json");
  write_raw(folder / "broken.json", "{");

  std::vector<std::string> ids;
  for (const auto& m : list_manifests(dir.path())) ids.push_back(m.setup_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));

  // The highest stored sequence is 5, so a clock of 4 gives 5 + 1 = 6, while 100 on the next line
  // is already past it and is kept. A new setup therefore sorts after the stored ones even when
  // the clock was set back.
  EXPECT_EQ(next_setup_sequence(dir.path(), 4), 6u);  // the clock lies behind the stored sequences
  EXPECT_EQ(next_setup_sequence(dir.path(), 100), 100u);
}

TEST(SetupManifestStore, LoadAndRemoveByIdStayInsideTheSetupFolder) {
  test::TempDir dir;
  ASSERT_TRUE(serialize_setup_manifest(dir.path(), manifest("a", "p", "s", 1)));
  // The answer has two layers: the outer one fails when the file cannot be parsed, the inner one
  // is empty when there is nothing to load for the id.
  auto loaded = load_manifest(dir.path(), "a");
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->setup_id, "a");
  // The star opens the outer layer, so this expects a successful read that found nothing.
  EXPECT_FALSE(*load_manifest(dir.path(), "missing"));

  // An invalid id maps to "_ungueltig" but is never read by id.
  ASSERT_TRUE(serialize_setup_manifest(dir.path(), manifest("a.b", "p", "s", 1)));
  ASSERT_TRUE(fs::exists(dir.path() / "manifests" / "_ungueltig.json"));
  EXPECT_FALSE(*load_manifest(dir.path(), "a.b"));
  write_raw(dir.path() / "manifests" / "bad.json", "[");
  // No star here: the id is valid and the file exists, but its content cannot be parsed, which is
  // an error and not an absence.
  EXPECT_FALSE(load_manifest(dir.path(), "bad"));

  write_raw(dir.path() / "backups" / "a" / "kritaResources" / "x.txt", "old");
  write_raw(dir.path() / "backups" / "_ungueltig" / "keep.txt", "keep");
  write_raw(dir.path() / "journal" / "a.json", "{}");
  remove_setup_backups(dir.path(), "a");
  // If this id were joined to the path as it stands, it would name the whole backups folder. If
  // the next one were mapped as file names are, it would delete "_ungueltig" and keep.txt with it.
  remove_setup_backups(dir.path(), "../backups");
  remove_setup_backups(dir.path(), "a.b");
  remove_journal(dir.path(), "a");
  remove_journal(dir.path(), "a");  // twice is harmless
  EXPECT_FALSE(fs::exists(dir.path() / "backups" / "a"));
  EXPECT_TRUE(fs::exists(dir.path() / "backups" / "_ungueltig" / "keep.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "journal" / "a.json"));
}

TEST(SetupManifestStore, RecordCountsAndFailureErrors) {
  Manifest m = manifest("id", "p", "s", 1, SetupRecordStatus::Partial);
  m.program_id = "krita";
  m.roots[RootKind::KritaResources] = "/home/u/.local/share/krita";
  // Both entries count as written, which gives 2; only the update carries a BackupRef, which gives
  // 1 backup.
  m.entries = {{"c", RootKind::KritaResources, "a", EntryOp::Create, "h", 1, {}},
               {"c", RootKind::KritaResources, "b", EntryOp::Update, "h", 1, BackupRef{"backups/id/x", "o"}}};
  // The text before the colon selects the error kind, and its case matters: "permission:" and
  // "io:" are recognised, "IO:" is not.
  m.failures = {{RootKind::KritaResources, "palettes/p.gpl", "permission: verweigert"},
                {RootKind::UserFonts, "f.ttf", "io:   Datenträger voll  "},
                {RootKind::KritaResources, "x", "io:"},
                {RootKind::KritaResources, "y", "IO: anders"},
                {RootKind::KritaResources, "z", ""}};
  const SetupRecord r = manifest_to_record(m, true, fs::path("/home/u"));
  EXPECT_EQ(r.files_written, 2u);
  EXPECT_EQ(r.backups_taken, 1u);
  EXPECT_TRUE(r.undo_available);
  EXPECT_FALSE(manifest_to_record(m, false, std::nullopt).undo_available);
  ASSERT_EQ(r.failures.size(), 5u);
  // Root and relative path are joined, then the home folder passed in is shortened to "~". The
  // error on the next line carries this short form too, not the absolute path.
  EXPECT_EQ(r.failures[0].target, "~/.local/share/krita/palettes/p.gpl");
  EXPECT_EQ(r.failures[0].error, (AppError{AppError::PermissionDenied{r.failures[0].target}}));
  EXPECT_EQ(r.failures[1].target, "f.ttf");  // its root is not in the manifest
  // Blanks on both sides of the message are trimmed. With nothing after "io:", the failure keeps
  // its kind and has an empty message.
  EXPECT_EQ(r.failures[1].error, (AppError{AppError::Io{IoOp::Write, std::string("f.ttf"), "Datenträger voll"}}));
  EXPECT_EQ(std::get<AppError::Io>(r.failures[2].error.v).message, "");
  // Unrecognised messages become internal errors that keep the stored text whole. Only the length
  // of the correlation id is checked.
  for (std::size_t i : {3u, 4u}) {
    const auto& internal = std::get<AppError::Internal>(r.failures[i].error.v);
    EXPECT_EQ(internal.message, m.failures[i].message);
    EXPECT_EQ(internal.correlation_id.size(), 36u);
  }

  // With failures and entries gone the counts are 0 and the whole JSON can be compared, member
  // order included.
  m.failures.clear();
  m.entries.clear();
  EXPECT_EQ(serialize_setup_record(manifest_to_record(m, true, std::nullopt)),
            R"({"setupId":"id","packId":"p","programId":"krita","scopeId":"s","packVersion":"1.0.0",)"
            R"("components":["c-id"],"componentsChanged":["c-id"],"appliedAt":"2026-12-19T08:00:00Z",)"
            R"("status":"partial","filesWritten":0,)"
            R"("backupsTaken":0,"undoAvailable":true,"failures":[]})");
}

TEST(SetupManifestStore, PackVersionOrderIncludesBuildMetadata) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // -1 less, 0 equal, 1 greater, 2 not comparable
  };
  // SemVer ignores build metadata; here it breaks ties, so "1.2.0" is below "1.2.0+1". Numeric
  // parts compare as numbers, which puts alpha.10 above alpha.9, and a textual part ranks above a
  // numeric one, so "+a" beats "+2".
  const Case cases[] = {{"1.0.0", "1.1.0", -1},          {"1.1.0-beta.1", "1.1.0", -1}, {"2.0.0", "1.1.0", 1},
                        {"1.2.0+1", "1.2.0+2", -1},      {"1.2.0", "1.2.0+1", -1},     {"1.2.0+a", "1.2.0+2", 1},
                        {"1.2.0-alpha.10", "1.2.0-alpha.9", 1}, {"nonsense", "1.0.0", 2}, {"1.0.0", "1.0.0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto order = compare_pack_versions(c.a, c.b);
    if (c.expected == 2) {
      EXPECT_FALSE(order);
      continue;
    }
    ASSERT_TRUE(order);
    EXPECT_EQ(*order < 0 ? -1 : (*order > 0 ? 1 : 0), c.expected);
  }
}

TEST(SetupManifestStore, PackStatusOfEveryScope) {
  test::TempDir dir;
  SetupPack pack;
  pack.id = "p";
  pack.version = "1.1.0";
  pack.title = "Paket";
  pack.program_id = "blender";
  pack.requires_packs = {"fonts"};

  auto scope = [](std::string id, std::optional<SetupUnsupportedReason> unsupported = std::nullopt) {
    ResolvedScope s;
    s.scope_id = std::move(id);
    s.installation_ids = {"inst-" + s.scope_id};
    s.unsupported = unsupported;
    return s;
  };
  // The position in this list links a scope to its row in expected[] below, so both lists must
  // grow in step.
  std::vector<ResolvedScope> scopes = {scope("none"), scope("older-undone"), scope("all-undone"),
                                       scope("partial-old"), scope("outdated"), scope("newer"),
                                       scope("garbage"), scope("unsupported", SetupUnsupportedReason::ProgramVersion)};
  // Five roots shrink to two shown paths. The two config roots share a path and become neighbours
  // only once the scripts root between them is dropped.
  scopes[0].roots = {{RootKind::BlenderConfig, "/home/u/.config/blender/4.2/config"},
                     {RootKind::BlenderScripts, "/home/u/.config/blender/4.2/scripts"},
                     {RootKind::BlenderExtensionConfig, "/home/u/.config/blender/4.2/config"},
                     {RootKind::UserFonts, "/srv/fonts"},
                     {RootKind::ProjectTemplates, "/srv/templates"}};

  const std::vector<Manifest> stored = {
      manifest("m1", "p", "older-undone", 1, SetupRecordStatus::Applied, "1.1.0"),
      manifest("m2", "p", "older-undone", 2, SetupRecordStatus::Undone),
      manifest("m3", "p", "all-undone", 1, SetupRecordStatus::Undone),
      manifest("m4", "p", "partial-old", 1, SetupRecordStatus::Partial, "1.0.0"),
      manifest("m5", "p", "outdated", 1, SetupRecordStatus::Applied, "1.1.0-beta.1"),
      manifest("m6", "p", "newer", 1, SetupRecordStatus::Applied, "2.0.0"),
      manifest("m7", "p", "garbage", 1, SetupRecordStatus::Applied, "neu"),
      manifest("m8", "p", "unsupported", 1, SetupRecordStatus::Applied, "1.1.0"),
      manifest("m9", "other", "none", 9),  // another pack on the same scope
  };
  for (const auto& m : stored) ASSERT_TRUE(serialize_setup_manifest(dir.path(), m));

  const PackStatus status = setup_pack_status(pack, scopes, dir.path(), fs::path("/home/u"));
  ASSERT_EQ(status.scopes.size(), scopes.size());
  struct Expect {
    ScopeStatus status;
    std::optional<std::string> setup_id;
  };
  // Against pack version 1.1.0: the newer m2 is undone, so m1 counts; m4 is also older, but
  // Partial outranks Outdated; m6 is newer and m7 has no comparable version, and both stay
  // Applied. An unsupported scope still shows its record m8.
  const Expect expected[] = {{ScopeStatus::NotApplied, std::nullopt}, {ScopeStatus::Applied, "m1"},
                             {ScopeStatus::NotApplied, std::nullopt}, {ScopeStatus::Partial, "m4"},
                             {ScopeStatus::Outdated, "m5"},           {ScopeStatus::Applied, "m6"},
                             {ScopeStatus::Applied, "m7"},            {ScopeStatus::Unsupported, "m8"}};
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    SCOPED_TRACE(scopes[i].scope_id);
    const auto& s = status.scopes[i];
    EXPECT_EQ(s.status, expected[i].status);
    EXPECT_EQ(s.record.has_value(), expected[i].setup_id.has_value());
    if (!s.record) {
      EXPECT_TRUE(s.components_applied.empty());
      continue;
    }
    EXPECT_EQ(s.record->setup_id, *expected[i].setup_id);
    EXPECT_TRUE(s.record->undo_available);
    EXPECT_EQ(s.components_applied, std::vector<std::string>{"c-" + *expected[i].setup_id});
  }
  // Scripts and templates never show; equal neighbours collapse.
  EXPECT_EQ(status.scopes[0].target_roots, (std::vector<std::string>{"~/.config/blender/4.2/config", "/srv/fonts"}));

  // The scope kind was not set above, so "userProfile" is the default of ResolvedScope.
  const std::string json = serialize_pack_status(status);
  EXPECT_TRUE(json.starts_with(
      R"({"packId":"p","programId":"blender","title":"Paket","packVersion":"1.1.0","requiresPacks":["fonts"],)"
      R"("scopes":[{"scopeId":"none","scopeKind":"userProfile","componentsApplied":[],"targetRoots":)"
      R"(["~/.config/blender/4.2/config","/srv/fonts"],"installationIds":["inst-none"],"status":"notApplied",)"
      R"("record":null},{"scopeId":"older-undone")"))
      << json;
}

}  // namespace
}  // namespace veltro
