/*
 * Checks what removing an installation does to the saved state, the files on disk, the applied
 * setups and the announced events. SetUp prepares one detected, one app-managed and one manually
 * added Krita, and each test calls remove with either Forget, which drops only the entry, or
 * DeleteFiles, which also deletes the folder. The tests compare the state in memory with the state
 * file, so a change that is made but not saved is noticed.
 */
#include "app/install_ops.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/programs_ops.hpp"
#include "core/install/swap_fixture.hpp"
#include "core/programs/programs_fixture.hpp"
#include "setup/manifest.hpp"
#include "setup/manifest_store.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Krita detected in /usr/bin, one app-managed Krita in the programs folder
// and one added by hand; the app-managed one is preferred.
class RemoveInstallation : public test::ProgramsApp {
 protected:
  // The order matters: the scan has to run first because it produces the detected id, then the
  // managed files and the state entries are made, and the state file is deleted last, since the
  // update before it may write one.
  void SetUp() override {
    auto memory = std::make_shared<test::MemoryFs>(PathFlavour::Posix);
    // Detection sees this in-memory file system, whereas the managed installation is made of real
    // files in the temporary folder, because deletion has to work on something real.
    memory->file("/usr/bin/krita");
    auto env = std::make_shared<DetectEnv>(test::memory_env(Os::Linux, memory));
    env->path_dirs = {"/usr/bin"};
    auto krita = test::catalog_program("krita", "Krita");
    krita.detect.linux = LinuxDetect{{}, {}, {"krita"}, {}, false};
    Catalog catalog;
    catalog.programs = {krita};
    open(env, std::move(catalog));
    // Has to be quiet: the tests compare the complete list of events, and RefusalsChangeNothing
    // expects it to be empty.
    ASSERT_TRUE(rescan_programs(*app_, RescanNotice::Quiet));
    const auto detected = read_detected_views(*app_);
    ASSERT_EQ(detected.size(), 1u);
    detected_id_ = detected[0].id;

    managed_ = test::exe_installation();
    // The version folder lies two levels below the programs folder, so deleting it leaves an empty
    // "krita" folder, which the deletion test expects to be removed too.
    managed_.path = root() / "krita" / "5.2.2";
    managed_.programs_root = root();
    test::write_file(managed_.path / "bin" / "krita", "x");
    ASSERT_TRUE(app_->state.update([&](PersistedState& s) {
      s.installations = {managed_};
      s.manual_installations = {StoredManual{"manual:krita:1", "krita", "/opt/krita/krita"}};
      s.preferred = {{"krita", managed_.id}};
    }));
    fs::remove(app_->state.path());  // so a test can tell whether it was written
  }

  fs::path root() const { return dir_.path() / "Programme"; }

  Result<void> remove(const std::string& id, RemoveMode mode) {
    return remove_installation(*app_, InstallationRemoveReq{id, mode});
  }

  // A setup applied into the managed installation's portable profile.
  void apply_setup(const std::string& id, const fs::path& root_folder) {
    Manifest m;
    m.setup_id = id;
    m.pack_id = "krita-basis";
    m.pack_version = "1.0.0";
    m.scope_id = "abcdef012345";
    m.applied_at = "2024-05-01T10:00:00Z";
    // This root ties the setup to a folder. Whether it lies inside the deleted installation
    // decides if the setup ends as Undone or stays Applied.
    m.roots[RootKind::KritaResources] = root_folder.string();
    ASSERT_TRUE(serialize_setup_manifest(app_->setup_dir, m));
  }

  // Gives the statuses in the order of list_manifests, without ids; the deletion test relies on
  // the setup starting with 1 coming before the one starting with 2.
  std::vector<SetupRecordStatus> setup_statuses() {
    std::vector<SetupRecordStatus> out;
    for (const auto& m : list_manifests(app_->setup_dir)) out.push_back(m.status);
    return out;
  }

  std::string detected_id_;
  StoredInstallation managed_;
};

TEST_F(RemoveInstallation, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::string id;
    RemoveMode mode;
    CoreError want;
  };
  // Deleting gives different errors for a detected program and an unknown id, while forgetting
  // gives the same one for both.
  const std::vector<Case> cases = {
      {"delete a detected program", detected_id_, RemoveMode::DeleteFiles,
       invalid_input_error("installationId", "Von Veltro Studio nicht installierte Programme werden nie gelöscht")},
      {"delete an unknown id", "veltro:gimp:2", RemoveMode::DeleteFiles,
       CoreError{CoreError::NotFound{EntityKind::Installation, "veltro:gimp:2"}}},
      {"forget a detected program", detected_id_, RemoveMode::Forget,
       invalid_input_error("installationId", "Nur Veltro-Installationen und manuell hinzugefügte lassen sich vergessen")},
      {"forget an unknown id", "veltro:gimp:2", RemoveMode::Forget,
       invalid_input_error("installationId", "Nur Veltro-Installationen und manuell hinzugefügte lassen sich vergessen")},
  };
  // Taken once for all cases, so a change left behind by one case also fails those after it.
  const PersistedState before = app_->state.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto removed = remove(c.id, c.mode);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), c.want);
    EXPECT_EQ(app_->state.snapshot(), before);
    // SetUp deleted the state file, so its absence shows that the refusal did not even save an
    // unchanged state.
    EXPECT_FALSE(fs::exists(app_->state.path()));
    EXPECT_TRUE(fs::exists(managed_.path / "bin" / "krita"));
  }
  EXPECT_TRUE(event_names().empty());
}

TEST_F(RemoveInstallation, ForgettingTouchesNoFile) {
  apply_setup("11111111-1111-4111-8111-111111111111", managed_.path / "profile");
  // Moves the preference from the managed installation to the manual one, so that forgetting the
  // manual entry has a preference to clear.
  ASSERT_TRUE(app_->state.update([](PersistedState& s) { s.preferred["krita"] = "manual:krita:1"; }));

  ASSERT_TRUE(remove("manual:krita:1", RemoveMode::Forget));
  PersistedState state = app_->state.snapshot();
  EXPECT_TRUE(state.manual_installations.empty());
  EXPECT_TRUE(state.preferred.empty());
  EXPECT_EQ(state.installations.size(), 1u);

  ASSERT_TRUE(remove(managed_.id, RemoveMode::Forget));
  state = app_->state.snapshot();
  EXPECT_TRUE(state.installations.empty());
  // Reads the file back from disk, which shows that the removal was saved and not just made in
  // memory.
  EXPECT_EQ(*load_state(app_->paths.data_dir), state);
  EXPECT_TRUE(fs::exists(managed_.path / "bin" / "krita"));
  // The files stay after Forget, and so does the setup's record: it must not be marked Undone.
  EXPECT_EQ(setup_statuses(), std::vector<SetupRecordStatus>{SetupRecordStatus::Applied});
  EXPECT_EQ(event_names(), (std::vector<std::string>{"programs:changed removed", "programs:changed removed"}));
}

TEST_F(RemoveInstallation, DeletingRemovesFolderStateEntryAndItsSetups) {
  // The first setup lies inside the folder to be deleted and must end as Undone; the second lies
  // in a home folder outside it and must stay Applied.
  apply_setup("11111111-1111-4111-8111-111111111111", managed_.path / "profile");
  apply_setup("22222222-2222-4222-8222-222222222222", dir_.path() / "home" / ".local" / "share" / "krita");

  ASSERT_TRUE(remove(managed_.id, RemoveMode::DeleteFiles));
  EXPECT_FALSE(fs::exists(root() / "krita"));  // its last version is gone
  EXPECT_TRUE(fs::exists(root()));
  const PersistedState state = app_->state.snapshot();
  EXPECT_TRUE(state.installations.empty());
  EXPECT_TRUE(state.preferred.empty());
  // The manual entry is for the same program but has its own id, so it must outlive the deletion.
  EXPECT_EQ(state.manual_installations.size(), 1u);
  EXPECT_EQ(*load_state(app_->paths.data_dir), state);
  EXPECT_EQ(setup_statuses(), (std::vector<SetupRecordStatus>{SetupRecordStatus::Undone, SetupRecordStatus::Applied}));
  EXPECT_EQ(event_names(), (std::vector<std::string>{"programs:changed removed"}));
}

TEST_F(RemoveInstallation, DeletingAFolderAlreadyGoneStillForgetsIt) {
  // Removes the whole programs folder, not just the version, so that the deletion finds neither
  // the installation nor its parent folders.
  fs::remove_all(root());
  ASSERT_TRUE(remove(managed_.id, RemoveMode::DeleteFiles));
  EXPECT_TRUE(app_->state.snapshot().installations.empty());
}

TEST_F(RemoveInstallation, DeletingOutsideTheProgramsFolderIsRefused) {
  const fs::path outside = dir_.path() / "Dokumente";
  test::write_file(outside / "keep", "keep");
  // Only the path is moved; programs_root still names the old folder. The recorded path alone must
  // therefore not be enough to get a folder deleted.
  ASSERT_TRUE(app_->state.update([&](PersistedState& s) { s.installations[0].path = outside; }));
  auto removed = remove(managed_.id, RemoveMode::DeleteFiles);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), (CoreError{path_error(IoOp::Remove, outside,
                                                   "außerhalb des verwalteten Ordners: Pfad verlässt den erlaubten Ordner")}));
  EXPECT_TRUE(fs::exists(outside / "keep"));
  // A refused deletion keeps the entry as well, so state and disk still agree.
  EXPECT_EQ(app_->state.snapshot().installations.size(), 1u);
}

}  // namespace
}  // namespace veltro
