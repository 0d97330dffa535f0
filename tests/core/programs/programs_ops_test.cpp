/*
 * Runs the program operations (list, rescan, prefer, add by hand, launch) on an App whose
 * detection sees an in-memory file tree and scripted processes. A rescan fills the cache of
 * detected views; a listing joins that cache with the stored installations and the catalog, and
 * launching or preferring picks from the result. Tests steer the outcome by changing the fake tree
 * or the persisted state, then check the returned view, the stored state and the events sent.
 * Installations that the App itself stored are looked up on the real disk, so their test creates
 * real files.
 */
#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "app/programs_ops.hpp"
#include "error/convert.hpp"
#include "programs/views.hpp"
#include "programs_fixture.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

using test::artifact;
using test::release;

// A Linux machine with Blender on PATH and as a flatpak, Krita nowhere.
class Programs : public test::ProgramsApp {
 protected:
  // The three programs cover three catalog cases: Blender has an LTS release older than its stable
  // one, Krita has an artifact for Windows only, and Nightly has nothing but a preview.
  void SetUp() override {
    fs_ = std::make_shared<test::MemoryFs>(PathFlavour::Posix);
    fs_->file("/veltro-none/bin/blender");
    fs_->file("/veltro-none/bin/flatpak");
    auto runner = std::make_shared<test::ScriptedRunner>(
        [](const std::string& program, const std::vector<std::string>& args) -> tl::expected<ProcessOutput, IoError> {
          // The program is checked before the arguments, so flatpak answers with its list whatever
          // it is asked. Other programs answer to a lone --version, and everything else exits with
          // 1.
          if (program == "/veltro-none/bin/flatpak") return test::exited(0, "org.blender.Blender\t4.2.3\tsystem\n");
          if (args == std::vector<std::string>{"--version"}) return test::exited(0, "Blender 4.1.0\n");
          return test::exited(1);
        });
    auto env = std::make_shared<DetectEnv>(test::memory_env(Os::Linux, fs_, runner));
    env->path_dirs = {"/veltro-none/bin"};
    env_ = env;

    auto blender = test::catalog_program(
        "blender", "Blender",
        {release("5.1.1", ReleaseChannel::Stable, {artifact(Os::Linux, ArtifactArch::X86_64, 300)}),
         release("4.2.3", ReleaseChannel::Lts, {artifact(Os::Linux, ArtifactArch::X86_64, 250)})});
    // Fits both the flatpak line of the runner and the file in the fake tree, so one rescan finds
    // two Blender installations.
    blender.detect.linux = LinuxDetect{{"org.blender.Blender"}, {}, {"blender"}, {}, true};
    auto krita = test::catalog_program(
        "krita", "Krita", {release("5.2.16", ReleaseChannel::Stable, {artifact(Os::Windows, ArtifactArch::X86_64)})});
    krita.detect.linux = LinuxDetect{{}, {}, {"krita"}, {"krita-*.AppImage"}, false};
    auto preview = test::catalog_program("nightly", "Nightly",
                                         {release("6.0", ReleaseChannel::Preview, {artifact(Os::Linux, ArtifactArch::X86_64)})});
    Catalog catalog;
    catalog.programs = {blender, krita, preview};
    catalog.links.push_back(LinkSpec{"affinity", "Affinity", "https://affinity.serif.com", "Bildbearbeitung", std::nullopt});
    open(env_, std::move(catalog));
  }

  // The result refers into the list, which must outlive it. An unknown id is recorded as a failure
  // and the first program returned, so the test runs on; that needs a list with at least one
  // program.
  const ProgramView& program(const ProgramsList& list, std::string_view id) {
    for (const auto& p : list.programs) {
      if (p.id == id) return p;
    }
    ADD_FAILURE() << id;
    return list.programs.front();
  }

  std::shared_ptr<test::MemoryFs> fs_;
  // The App holds the same object; tests change the machine through it.
  std::shared_ptr<DetectEnv> env_;
};

// Blender already lies in the fake tree, yet it has no installations here: a listing reads the
// cache and does not detect anything itself.
TEST_F(Programs, BeforeTheFirstRescanOnlyOwnInstallationsAreListed) {
  auto list = list_programs(*app_);
  ASSERT_EQ(list.programs.size(), 3u);
  EXPECT_TRUE(program(list, "blender").installations.empty());
  EXPECT_EQ(program(list, "blender").latest->version, "4.2.3");  // lts before the newer stable
  EXPECT_EQ(program(list, "blender").latest->download_size, 250u);
  // Krita's one artifact is for Windows. Its latest release is still shown, but marked unavailable
  // and with size 0 instead of the artifact's 100.
  const auto& krita = program(list, "krita");
  ASSERT_TRUE(krita.latest);
  EXPECT_FALSE(krita.latest->available_for_this_platform);
  EXPECT_EQ(krita.latest->download_size, 0u);
  EXPECT_FALSE(krita.supported_on_this_platform);
  // A preview never becomes the latest release by itself, and the program counts as unsupported
  // although its artifact fits this host.
  EXPECT_FALSE(program(list, "nightly").latest);
  EXPECT_FALSE(program(list, "nightly").supported_on_this_platform);

  const auto json = programs_list_json(list);
  // rfind with position 0 can match only at the start, so this checks a prefix and with it the
  // order of the first keys.
  EXPECT_EQ(json.rfind(R"({"programs":[{"id":"blender","name":"Blender","vendor")", 0), 0u);
  EXPECT_NE(json.find(R"("links":[{"id":"affinity","name":"Affinity","description":"Bildbearbeitung","note":null}])"),
            std::string::npos);
  EXPECT_NE(json.find(R"("installations":[],"preferredInstallationId":null,"updateAvailable":false,"setup":null})"),
            std::string::npos);
  EXPECT_NE(json.find(R"("latest":null)"), std::string::npos);
  EXPECT_NE(json.find(R"(,"catalog":{)"), std::string::npos);
}

TEST_F(Programs, RescanReplacesTheCacheAndAnnouncesIt) {
  // Taken before the rescan and compared after it: detected installations live in the cache and
  // must not reach the state file.
  const auto state_before = read_file(app_->state.path());
  auto list = rescan_programs(*app_);
  ASSERT_TRUE(list);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"programs:changed rescanned"}));
  const auto& blender = program(*list, "blender");
  ASSERT_EQ(blender.installations.size(), 2u);
  // The id of a program found on PATH contains a hash of its path, so it stays the same from one
  // rescan to the next as long as the path does. A flatpak is named by its application id instead.
  EXPECT_EQ(blender.installations[0].id, "system:blender:" + short_hash("/veltro-none/bin/blender"));
  EXPECT_EQ(blender.installations[0].version, "4.1.0");
  EXPECT_EQ(blender.installations[1].id, "flatpak:org.blender.Blender");
  // With no stored choice the first launchable installation is preferred, here the one from PATH.
  EXPECT_EQ(blender.preferred_installation_id, blender.installations[0].id);
  EXPECT_FALSE(blender.update_available);  // detected installations never count
  EXPECT_EQ(read_file(app_->state.path()), state_before);

  // Uninstalled between two rescans: gone, nothing of it remains.
  fs_->remove("/veltro-none/bin/blender");
  ASSERT_TRUE(rescan_programs(*app_));
  // The cache is replaced and not merged: of the two entries the flatpak alone is left.
  ASSERT_EQ(read_detected_views(*app_).size(), 1u);
  EXPECT_EQ(read_detected_views(*app_)[0].id, "flatpak:org.blender.Blender");
  // One event per successful rescan, whether or not it found something new.
  EXPECT_EQ(event_names().size(), 2u);
}

// A file system that fails by exception rather than by return value. The throw sits in
// fs_exists(), which detection has to call for the rescan to fail; the other methods report an
// empty disk.
class ThrowingFs final : public DetectFs {
 public:
  bool fs_exists(const std::filesystem::path&) const override { throw std::runtime_error("Platte weg"); }
  bool fs_is_dir(const std::filesystem::path&) const override { return false; }
  std::optional<std::string> fs_read_text(const std::filesystem::path&) const override { return std::nullopt; }
  std::vector<std::filesystem::path> fs_list_dir(const std::filesystem::path&) const override { return {}; }
};

TEST_F(Programs, AnAbnormalEndKeepsTheCacheAndSendsNothing) {
  // This first rescan gives the cache content that the failing one could lose, and accounts for
  // the single event expected at the end.
  ASSERT_TRUE(rescan_programs(*app_));
  const auto before = read_detected_views(*app_);
  env_->fs = std::make_shared<ThrowingFs>();
  auto failed = rescan_programs(*app_);
  ASSERT_FALSE(failed);
  // The exception does not leave rescan_programs(). It comes back as an error whose text ends with
  // the what() of the exception.
  EXPECT_EQ(core_error_text(failed.error()), "Arbeitsthread abgebrochen: Platte weg");
  EXPECT_EQ(read_detected_views(*app_), before);
  EXPECT_EQ(event_names().size(), 1u);
}

TEST_F(Programs, OwnInstallationsComeFirstAndMarkUpdates) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "b");
  // A real file, because the launcher of a stored installation is checked on disk and not in the
  // fake tree. Without it the installation would not be launchable and could not be preferred
  // below.
  std::ofstream(dir.path() / "b" / "blender") << "x";
  StoredInstallation own;
  own.id = "veltro:blender:4.1";
  own.program_id = "blender";
  own.version = "4.1";
  own.path = dir.path() / "b";
  // Relative to own.path, so it leads to b/blender in the temporary folder.
  own.launcher = StoredLauncher{StoredLauncher::Exe{"blender"}};
  ASSERT_TRUE(app_->state.update([&](PersistedState& s) { s.installations.push_back(own); }));
  ASSERT_TRUE(rescan_programs(*app_));
  auto list = list_programs(*app_);
  const auto& blender = program(list, "blender");
  // The stored installation plus the two detected ones, with the stored one in front.
  ASSERT_EQ(blender.installations.size(), 3u);
  EXPECT_EQ(blender.installations[0].id, own.id);
  EXPECT_TRUE(blender.update_available);
  // 4.1 is measured against 4.2.3, the LTS release that counts as latest, and not against the
  // newer stable 5.1.1.
  EXPECT_EQ(blender.installations[0].problems,
            (std::vector<InstallationProblem>{{InstallationProblem::StaleCatalogVersion{"4.2.3"}}}));
  EXPECT_EQ(blender.preferred_installation_id, own.id);
}

TEST_F(Programs, PreferredInstallationIsCheckedStoredAndAnnounced) {
  ASSERT_TRUE(rescan_programs(*app_));
  struct Refusal {
    const char* program;
    const char* installation;
    const char* text;
  };
  // An unknown program is reported by its own id, otherwise the installation id is named. Krita
  // may not take Blender's flatpak, and ids are compared with case, so "Flatpak:" does not match
  // "flatpak:".
  for (const auto& r : {Refusal{"gimp", "", "gimp"}, Refusal{"krita", "flatpak:org.blender.Blender", "flatpak:org.blender.Blender"},
                        Refusal{"blender", "Flatpak:org.blender.Blender", "Flatpak:org.blender.Blender"}}) {
    auto refused = set_preferred_installation(*app_, r.program, r.installation);
    ASSERT_FALSE(refused);
    const auto* nf = std::get_if<CoreError::NotFound>(&refused.error().v);
    ASSERT_NE(nf, nullptr);
    EXPECT_EQ(nf->id, r.text);
  }
  // A refusal happens before anything is stored, so three of them leave the map empty.
  EXPECT_TRUE(app_->state.snapshot().preferred.empty());

  auto view = set_preferred_installation(*app_, "blender", "flatpak:org.blender.Blender");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->preferred_installation_id, "flatpak:org.blender.Blender");
  EXPECT_EQ(app_->state.snapshot().preferred.at("blender"), "flatpak:org.blender.Blender");
  // Looks into the file itself: the choice must be written by the time the call returns, not just
  // held in memory.
  EXPECT_NE(read_file(app_->state.path()).value_or("").find(R"("blender": "flatpak:org.blender.Blender")"), std::string::npos);
  EXPECT_EQ(event_names().back(), "programs:changed preferredChanged");

  // A stored choice that no longer exists falls back to the first launchable.
  ASSERT_TRUE(app_->state.update([](PersistedState& s) { s.preferred["blender"] = "system:blender:gone"; }));
  // The temporary list lives until the end of the full expression, long enough for the reference
  // that program() returns.
  EXPECT_EQ(program(list_programs(*app_), "blender").preferred_installation_id,
            "system:blender:" + short_hash("/veltro-none/bin/blender"));
}

// No rescan is called here; adding an installation refreshes the cache on its own and announces it
// with the reason "rescanned".
TEST_F(Programs, ManualInstallationsAreRecognisedStoredOnceAndRescanned) {
  fs_->file("/mnt/tools/krita-5.2.2-x86_64.AppImage");
  fs_->file("/mnt/tools/notes.txt");
  auto added = add_manual_installation(*app_, "krita", "/mnt/tools/krita-5.2.2-x86_64.AppImage");
  ASSERT_TRUE(added) << core_error_text(added.error());
  EXPECT_EQ(added->id, "manual:krita:" + short_hash("/mnt/tools/krita-5.2.2-x86_64.AppImage"));
  EXPECT_EQ(added->kind, InstallSource::Manual);
  // The version can come only from the file name: the fake file has no content that names it, and
  // the runner would answer --version with Blender 4.1.0.
  EXPECT_EQ(added->version, "5.2.2");
  EXPECT_EQ(event_names(), (std::vector<std::string>{"programs:changed rescanned"}));
  // The same path gives the same id, so a second add succeeds but leaves one stored entry.
  ASSERT_TRUE(add_manual_installation(*app_, "krita", "/mnt/tools/krita-5.2.2-x86_64.AppImage"));
  EXPECT_EQ(app_->state.snapshot().manual_installations.size(), 1u);
  const auto list = list_programs(*app_);
  const auto& krita = program(list, "krita");
  ASSERT_EQ(krita.installations.size(), 1u);
  EXPECT_EQ(krita.installations[0].id, added->id);

  // The file exists, but the program is looked up in the catalog and gimp is not there, so the
  // error is NotFound and not a failed recognition.
  auto unknown = add_manual_installation(*app_, "gimp", "/mnt/tools/notes.txt");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(std::holds_alternative<CoreError::NotFound>(unknown.error().v));
  // Here the program is known and the file is there, but its name does not fit krita-*.AppImage.
  // Nothing is stored.
  auto mismatch = add_manual_installation(*app_, "krita", "/mnt/tools/notes.txt");
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(core_error_text(mismatch.error()), "keine Krita-Installation erkannt in /mnt/tools/notes.txt");
  EXPECT_EQ(app_->state.snapshot().manual_installations.size(), 1u);
  // The count fits one event for each of the two accepted adds and none for the two refusals.
  EXPECT_EQ(event_names().size(), 2u);
}

// Each refused case fails at a different lookup, and the entity kind in the error tells which one
// it was.
TEST_F(Programs, LaunchProgramPicksTheInstallationBeforeTheFiles) {
  ASSERT_TRUE(rescan_programs(*app_));
  struct Case {
    LaunchReq req;
    EntityKind entity;
    const char* id;
  };
  // The cases are an unknown program, an installation that Blender does not have, a program with
  // no installation at all, and an unknown file handle. In the third case no installation id
  // exists to report, so the error carries the program id "krita" under the kind Installation.
  const Case cases[] = {
      {{"gimp", std::nullopt, {}, LaunchMode::Normal}, EntityKind::Program, "gimp"},
      {{"blender", "flatpak:org.kde.krita", {}, LaunchMode::Normal}, EntityKind::Installation, "flatpak:org.kde.krita"},
      {{"krita", std::nullopt, {}, LaunchMode::Normal}, EntityKind::Installation, "krita"},
      {{"blender", std::nullopt, {"nope"}, LaunchMode::Normal}, EntityKind::FileHandle, "nope"},
  };
  for (const auto& c : cases) {
    auto refused = launch_program(*app_, c.req);
    ASSERT_FALSE(refused) << c.id;
    const auto* nf = std::get_if<CoreError::NotFound>(&refused.error().v);
    ASSERT_NE(nf, nullptr) << c.id;
    EXPECT_EQ(nf->entity, c.entity);
    EXPECT_EQ(nf->id, c.id);
  }
  // With no installation named, the launch takes the preferred one. After the rescan that is the
  // executable on PATH, whose path the error text must show.
  auto started = launch_program(*app_, {"blender", std::nullopt, {}, LaunchMode::Normal});
  // The executable exists only in the fake tree: the start itself fails.
  ASSERT_FALSE(started);
  EXPECT_NE(core_error_text(started.error()).find("Start von /veltro-none/bin/blender fehlgeschlagen"), std::string::npos)
      << core_error_text(started.error());
}

// The front end learns which program did not start, not only why.
TEST_F(Programs, AFailedStartNamesTheProgram) {
  ASSERT_TRUE(rescan_programs(*app_));
  auto started = launch_program(*app_, {"blender", std::nullopt, {}, LaunchMode::Normal});
  ASSERT_FALSE(started);
  // Kept in a named variable because the pointer from get_if refers into it.
  const AppError error = to_app_error(started.error());
  const auto* failed = std::get_if<AppError::LaunchFailed>(&error.v);
  ASSERT_NE(failed, nullptr) << serialize_app_error(error);
  EXPECT_EQ(failed->program_id, "blender");
  // The expected text is derived from ENOENT, the error for a path that does not exist, since the
  // real system knows nothing of the fake tree.
  EXPECT_EQ(failed->reason, OsError::from_errno(ENOENT).user_text());
}

}  // namespace
}  // namespace veltro
