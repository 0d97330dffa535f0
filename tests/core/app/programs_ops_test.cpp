#include "app/programs_ops.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/detect_ops.hpp"
#include "core/install/swap_fixture.hpp"
#include "core/jobs/job_test_support.hpp"
#include "core/programs/programs_fixture.hpp"
#include "desktop/test_app.hpp"
#include "install/journal.hpp"
#include "install/staging_area.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// A job id as the application makes them.
const std::string kJob = "6f1c2d3e-0000-4000-8000-0000000000d4";

class ProgramsOps : public test::ProgramsApp {
 protected:
  void SetUp() override {
    open(std::make_shared<DetectEnv>(test::memory_env(Os::Linux, std::make_shared<test::MemoryFs>(PathFlavour::Posix))),
         Catalog{});
  }

  void set_programs_dir(const fs::path& dir) {
    ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
      s.programs_dir = dir.string();
      return {};
    }));
  }

  // A swap that had put its new content in place: its journal says renamed.
  StoredInstallation finished_swap(const fs::path& root) {
    StoredInstallation inst = test::exe_installation();
    inst.path = root / "krita" / "5.2.2";
    inst.programs_root = root;
    test::write_file(inst.path / "bin" / "krita", "new");
    EXPECT_TRUE(claim_staging_area(root, std::nullopt));
    EXPECT_TRUE(write_install_journal(
        install_journal_path(root, kJob),
        InstallJournal{"renamed", root / ".staging" / kJob, inst.path, std::nullopt, inst}));
    return inst;
  }

  bool recorded(const std::string& id) {
    return app_->state.read([&](const PersistedState& s) {
      for (const auto& i : s.installations) {
        if (i.id == id) return true;
      }
      return false;
    });
  }
};

TEST_F(ProgramsOps, RescanAnnouncesItselfUnlessQuiet) {
  ASSERT_TRUE(rescan_programs(*app_, RescanNotice::Quiet));
  EXPECT_TRUE(event_names().empty());
  ASSERT_TRUE(rescan_programs(*app_));
  EXPECT_EQ(event_names(), (std::vector<std::string>{"programs:changed rescanned"}));
}

TEST_F(ProgramsOps, CrashRecoveryRunsOnTheProgramsFolderOfTheSettings) {
  const fs::path root = dir_.path() / "Programme";
  const auto inst = finished_swap(root);
  set_programs_dir(root);
  recover_installs_after_crash(*app_);
  EXPECT_TRUE(recorded(inst.id));
  EXPECT_FALSE(fs::exists(install_journal_path(root, kJob)));
}

TEST_F(ProgramsOps, CrashRecoverySkipsAProgramsFolderThatIsALinkOrMissing) {
  const fs::path real = dir_.path() / "real";
  finished_swap(real);
  const fs::path link = dir_.path() / "Programme";
  fs::create_directory_symlink(real, link);
  for (const auto& dir : {link, dir_.path() / "missing"}) {
    set_programs_dir(dir);
    recover_installs_after_crash(*app_);
    EXPECT_TRUE(fs::exists(install_journal_path(real, kJob)));
    EXPECT_TRUE(app_->state.snapshot().installations.empty());
  }
}

TEST_F(ProgramsOps, CrashRecoveryFailureIsOnlyAWarning) {
  const fs::path root = dir_.path() / "Programme";
  finished_swap(root);
  set_programs_dir(root);
  // A folder where state.json belongs: the registration cannot be saved.
  fs::create_directories(app_->state.path());
  test::LogCapture log;
  recover_installs_after_crash(*app_);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("warning Aufräumen der Installationen nach Absturz: ")) << log.lines()[0];
  EXPECT_TRUE(fs::exists(install_journal_path(root, kJob)));
}

// An earlier version made ".staging" without the marker. In the default
// programs folder, the application's own, that area is still its own: the
// swap it journalled is finished at start and the area marked. In a folder the
// user chose, the same unmarked area may be the user's and stays untouched.
TEST_F(ProgramsOps, AnUnmarkedStagingAreaIsTakenBackOnlyInTheOwnProgramsFolder) {
  struct Case {
    const char* name;
    fs::path root;
    bool own;
  };
  const std::vector<Case> cases = {
      // In this order: both cases journal the same installation.
      {"folder the user chose", dir_.path() / "Software", false},
      {"default programs folder", fs_path_from_text(default_programs_dir(app_->paths.data_dir)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto inst = finished_swap(c.root);
    fs::remove(c.root / ".staging" / kStagingMarkerName);
    set_programs_dir(c.root);
    recover_installs_after_crash(*app_);
    EXPECT_EQ(recorded(inst.id), c.own);
    EXPECT_EQ(fs::exists(install_journal_path(c.root, kJob)), !c.own);
    EXPECT_EQ(is_own_staging_area(c.root), c.own);
  }
}

// The built-in catalog names Blender, Inkscape, Krita and Kdenlive; whichever
// of them this machine has installed, a test's App must not see it.
TEST(TestAppDetection, SeesNoneOfTheMachinesPrograms) {
  test::TempDir dir;
  auto app = test::open_test_app(dir);
  ASSERT_TRUE(app);
  for (const auto& view : detect_installations(*app)) ADD_FAILURE() << view.id;
}

}  // namespace
}  // namespace veltro
