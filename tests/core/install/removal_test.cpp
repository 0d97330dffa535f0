/*
 * Checks the removal of an installation, from the JSON request to the clean-up after the files are
 * gone. The fixture puts one version folder two levels below a programs folder in a temporary
 * directory, and its helper notes which folder the running-program check was asked about. Deleting
 * a version and dropping the emptied program folder above it are separate calls with separate
 * tests. The last test works on stored setup manifests alone and needs no installation on disk.
 */
#include "install/removal.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/install/swap_fixture.hpp"
#include "setup/manifest.hpp"
#include "setup/manifest_store.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::write_file;

// A missing key or an unknown mode refuses the whole request, so "delete" is not accepted as a
// short form of "deleteFiles". Key order is free and an extra key is skipped, as the second case
// shows.
TEST(InstallationRemoveRequest, ReadsBothKeysAndTheTwoModes) {
  struct Case {
    std::string json;
    std::optional<InstallationRemoveReq> want;
  };
  const std::vector<Case> cases = {
      {R"({"installationId":"veltro:krita:5.2.3","mode":"deleteFiles"})",
       InstallationRemoveReq{"veltro:krita:5.2.3", RemoveMode::DeleteFiles}},
      {R"({"mode":"forget","installationId":"manual:gimp:1","extra":[1]})",
       InstallationRemoveReq{"manual:gimp:1", RemoveMode::Forget}},
      {R"({"installationId":"x","mode":"delete"})", std::nullopt},
      {R"({"installationId":"x"})", std::nullopt},
      {R"({"mode":"forget"})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = json::read_document(c.json, read_installation_remove_req);
    // Has to be an ASSERT: the comparison below dereferences the result, which holds no value when
    // reading failed.
    ASSERT_EQ(read.has_value(), c.want.has_value()) << c.json;
    if (c.want) {
      EXPECT_EQ(*read, *c.want);
    }
  }
}

class InstallationFolder : public ::testing::Test {
 protected:
  void SetUp() override { write_file(folder() / "bin" / "krita", "x"); }

  fs::path root() const { return dir_.path() / "Programme"; }
  fs::path folder() const { return root() / "krita" / "5.2.3"; }

  // The programs folder is fixed to root() while the path is free, so a case can describe an
  // installation that lies outside the folder it claims to belong to.
  StoredInstallation installation(const fs::path& path) const {
    StoredInstallation inst = test::exe_installation();
    inst.path = path;
    inst.programs_root = root();
    return inst;
  }

  Result<void> remove(const StoredInstallation& inst, bool running = false) {
    return delete_installation_folder(inst, [&](const fs::path& f) {
      asked_ = f;
      return running;
    });
  }

  test::TempDir dir_;
  fs::path asked_;
};

TEST_F(InstallationFolder, DeletesTheFolderInsideItsProgramsFolder) {
  ASSERT_TRUE(remove(installation(folder())));
  EXPECT_EQ(asked_, folder());
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(fs::exists(root() / "krita"));  // the parent is the caller's part
  // Gone already, or the whole programs folder gone: nothing to do.
  EXPECT_TRUE(remove(installation(folder())));
  fs::remove_all(root());
  EXPECT_TRUE(remove(installation(folder())));
}

TEST_F(InstallationFolder, RefusesWithoutTouchingAnything) {
  const fs::path outside = dir_.path() / "Dokumente";
  write_file(outside / "keep", "keep");
  // By name the link lies inside the programs folder, but it resolves to Dokumente. A check on the
  // path text alone would let it through.
  fs::create_directory_symlink(outside, root() / "docs-link");
  const std::string escapes = "außerhalb des verwalteten Ordners: Pfad verlässt den erlaubten Ordner";
  struct Case {
    const char* name;
    StoredInstallation inst;
    bool running;
    CoreError want;
  };
  StoredInstallation no_root = installation(folder());
  no_root.programs_root.reset();
  // Errors are compared whole, so the texts count too. Leaving by ".." and leaving through a link
  // must give the same reason, while the root itself, which does not leave the folder, has a
  // reason of its own.
  const std::vector<Case> cases = {
      {"no programs folder recorded", no_root, false,
       invalid_input_error("installationId", "Programmordner der Installation unbekannt")},
      {"program running", installation(folder()), true,
       CoreError{CoreError::Busy{BusyInfo{BusyReason::ProgramRunning, std::nullopt}}}},
      {"outside by name", installation(root() / ".." / "Dokumente"), false,
       CoreError{path_error(IoOp::Remove, root() / ".." / "Dokumente", escapes)}},
      {"outside through a link", installation(root() / "docs-link"), false,
       CoreError{path_error(IoOp::Remove, root() / "docs-link", escapes)}},
      {"the programs folder itself", installation(root()), false,
       CoreError{path_error(IoOp::Remove, root(), "der verwaltete Ordner selbst wird nie gelöscht")}},
  };
  // The cases share one directory tree that is not rebuilt between them. This works because each
  // must refuse; a case that deleted something would also fail the ones after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto removed = remove(c.inst, c.running);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), c.want) << core_error_text(removed.error());
    EXPECT_TRUE(fs::exists(folder() / "bin" / "krita"));
    EXPECT_TRUE(fs::exists(outside / "keep"));
  }
}

TEST_F(InstallationFolder, EmptyProgramFolderGoesWithItsLastVersion) {
  write_file(root() / "krita" / "5.2.2" / "bin" / "krita", "x");
  fs::remove_all(folder());
  // The version folder is already gone here and only its path is used to find the parent. krita
  // still holds 5.2.2, so it has to stay until the second call.
  remove_empty_program_folder(installation(folder()));
  EXPECT_TRUE(fs::exists(root() / "krita" / "5.2.2"));
  fs::remove_all(root() / "krita" / "5.2.2");
  remove_empty_program_folder(installation(folder()));
  EXPECT_FALSE(fs::exists(root() / "krita"));
  // An installation directly in the programs folder never takes it along.
  fs::create_directories(root());
  // The parent of this path is the programs folder, which is empty by now and would go if
  // emptiness were the only condition.
  remove_empty_program_folder(installation(root() / "krita"));
  EXPECT_TRUE(fs::exists(root()));
}

TEST(SetupsInADeletedFolder, BecomeUndoneOthersStayAsTheyWere) {
  test::TempDir dir;
  const fs::path setup_dir = dir.path() / "setup";
  const fs::path folder = dir.path() / "Programme" / "blender" / "4.2.3";
  auto manifest = [](std::string id, std::string root, SetupRecordStatus status) {
    Manifest m;
    m.setup_id = std::move(id);
    m.pack_id = "blender-basis";
    m.pack_version = "1.0.0";
    m.scope_id = "abcdef012345";
    m.applied_at = "2024-05-01T10:00:00Z";
    m.status = status;
    m.roots[RootKind::BlenderConfig] = std::move(root);
    if (status == SetupRecordStatus::Undone) m.undone_at = "2024-05-02T10:00:00Z";
    return m;
  };
  const std::string inside = (folder / "portable" / "config").string();
  // Two roots are affected: one below the folder and one equal to it. The third is a sibling,
  // "4.2.3-old", whose text starts with the folder's path, so a plain prefix comparison would
  // wrongly include it. The fourth lies inside but was undone before.
  const std::vector<Manifest> before = {
      manifest("11111111-1111-4111-8111-111111111111", inside, SetupRecordStatus::Applied),
      manifest("22222222-2222-4222-8222-222222222222", folder.string(), SetupRecordStatus::Partial),
      manifest("33333333-3333-4333-8333-333333333333", folder.string() + "-old/config", SetupRecordStatus::Applied),
      manifest("44444444-4444-4444-8444-444444444444", inside, SetupRecordStatus::Undone),
  };
  for (const auto& m : before) ASSERT_TRUE(serialize_setup_manifest(setup_dir, m));

  mark_setups_undone_in(setup_dir, folder, "2026-01-02T03:04:05Z");
  const auto after = list_manifests(setup_dir);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& m : after) {
    Manifest want = *std::find_if(before.begin(), before.end(), [&](const Manifest& b) { return b.setup_id == m.setup_id; });
    // Only the first two ids change. The fourth must keep its undone_at of 2024-05-02 rather than
    // take the new time, and comparing whole manifests shows that no other field was altered.
    if (want.setup_id[0] == '1' || want.setup_id[0] == '2') {
      want.status = SetupRecordStatus::Undone;
      want.undone_at = "2026-01-02T03:04:05Z";
    }
    EXPECT_EQ(m, want) << m.setup_id;
  }
}

}  // namespace
}  // namespace veltro
