/*
 * Tests how a release is selected for a platform and how a stored installation becomes a view.
 * Selection works on a catalog in memory, and a table of cases walks through channel, version,
 * architecture and emulation. The view needs a temporary folder with real files, because whether
 * it is launchable depends on what lies at the launcher's path. The spec builders come from the
 * shared fixture, but no App is opened.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "programs/views.hpp"
#include "programs_fixture.hpp"

namespace veltro {
namespace {

using test::artifact;
using test::release;
using A = ArtifactArch;
using C = ReleaseChannel;

TEST(SelectRelease, ChoosesTheCurrentReleaseForThisMachine) {
  const auto linux_x64 = artifact(Os::Linux, A::X86_64, 1);
  // The version and channel are the request, where none means no wish. A case without a wanted
  // version expects an error, and emulated then goes unread.
  struct Case {
    const char* what;
    std::vector<ReleaseSpec> releases;
    HostPlatform platform;
    std::optional<std::string> version;
    std::optional<ReleaseChannel> channel;
    std::optional<std::string> want;  // version chosen; none: NoArtifact
    bool emulated = false;
  };
  // With no request an LTS release wins, then the newest stable one, and a preview is left out.
  // Versions compare part by part, so 4.10 is newer than 4.1 because 10 is more than 1. Releases
  // without an artifact for the platform drop out first, which is why an LTS for Windows gives way
  // to a stable for Linux. An x86_64 build may stand for aarch64 on a Mac but not on Linux.
  const std::vector<Case> cases = {
      {"lts before a newer stable",
       {release("4.2", C::Stable, {linux_x64}), release("3.6", C::Lts, {linux_x64})},
       {Os::Linux, Arch::X86_64}, std::nullopt, std::nullopt, "3.6"},
      {"newest stable without lts",
       {release("4.1", C::Stable, {linux_x64}), release("4.10", C::Stable, {linux_x64}),
        release("5.0", C::Preview, {linux_x64})},
       {Os::Linux, Arch::X86_64}, std::nullopt, std::nullopt, "4.10"},
      {"only previews", {release("5.0", C::Preview, {linux_x64})}, {Os::Linux, Arch::X86_64}, std::nullopt,
       std::nullopt, std::nullopt},
      {"lts without an artifact here falls back to stable",
       {release("3.6", C::Lts, {artifact(Os::Windows, A::X86_64)}), release("4.2", C::Stable, {linux_x64})},
       {Os::Linux, Arch::X86_64}, std::nullopt, std::nullopt, "4.2"},
      {"aarch64 Mac takes an x86_64 build emulated",
       {release("4.2", C::Stable, {artifact(Os::Macos, A::X86_64)})}, {Os::Macos, Arch::Aarch64}, std::nullopt,
       std::nullopt, "4.2", true},
      {"aarch64 Linux does not", {release("4.2", C::Stable, {artifact(Os::Linux, A::X86_64)})},
       {Os::Linux, Arch::Aarch64}, std::nullopt, std::nullopt, std::nullopt},
      {"aarch64 Mac prefers native",
       {release("4.2", C::Stable, {artifact(Os::Macos, A::X86_64), artifact(Os::Macos, A::Aarch64)})},
       {Os::Macos, Arch::Aarch64}, std::nullopt, std::nullopt, "4.2", false},
      {"a requested version matches 2.0.0 and ignores the channel",
       {release("2.0.0", C::Preview, {linux_x64}), release("2.1", C::Lts, {linux_x64})}, {Os::Linux, Arch::X86_64},
       "2.0", C::Lts, "2.0.0"},
      {"an unparsable requested version", {release("2.0", C::Stable, {linux_x64})}, {Os::Linux, Arch::X86_64},
       "zwei", std::nullopt, std::nullopt},
      {"a requested channel", {release("2.0", C::Stable, {linux_x64}), release("2.1", C::Preview, {linux_x64})},
       {Os::Linux, Arch::X86_64}, std::nullopt, C::Preview, "2.1"},
  };
  for (const auto& c : cases) {
    std::vector<ProgramSpec> programs{test::catalog_program("blender", "Blender", c.releases)};
    auto choice = select_release(programs, "blender", c.version, c.channel, c.platform);
    if (!c.want) {
      ASSERT_FALSE(choice) << c.what;
      // One text covers several causes: a catalog with previews only, a version that cannot be
      // parsed and a missing architecture all read as no package for this platform.
      EXPECT_EQ(catalog_error_text(choice.error()),
                "kein Paket für blender auf " + std::string(catalog_name(c.platform.os)) + "/" +
                    (c.platform.arch == Arch::X86_64 ? "x86_64" : "aarch64"))
          << c.what;
      continue;
    }
    ASSERT_TRUE(choice) << c.what;
    EXPECT_EQ(choice->release.version, *c.want) << c.what;
    // Set for the x86_64 build on an aarch64 Mac; when a native build lies beside it, the native
    // one is taken and the flag stays false.
    EXPECT_EQ(choice->emulated, c.emulated) << c.what;
  }

  // Equal versions: the first listed; x86_64 before universal.
  auto first = release("4.2", C::Stable, {artifact(Os::Windows, A::Universal, 7), artifact(Os::Windows, A::X86_64, 9)});
  auto second = release("4.2.0", C::Stable, {artifact(Os::Windows, A::X86_64, 11)});
  std::vector<ProgramSpec> programs{test::catalog_program("blender", "Blender", {first, second})};
  auto choice = select_release(programs, "blender", std::nullopt, std::nullopt, {Os::Windows, Arch::X86_64});
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->artifact.size, 9u);
  EXPECT_EQ(choice->release.version, "4.2");
  // A program that is not in the catalog has an error of its own, apart from having no package for
  // the platform.
  auto missing = select_release(programs, "krita", std::nullopt, std::nullopt, {Os::Windows, Arch::X86_64});
  ASSERT_FALSE(missing);
  EXPECT_EQ(catalog_error_text(missing.error()), "nicht im Katalog: krita");
}

TEST(StoredInstallationView, ChecksTheLauncherOnDisk) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "blender" / "bin");
  // An ofstream sets no execute permission, yet the cases below count this file as launchable:
  // being a file at the launcher's path is enough.
  std::ofstream(dir.path() / "blender" / "bin" / "blender") << "x";
  // Lies beside the installation folder and not in it, so the launcher has to climb out with "../"
  // to reach it.
  std::filesystem::create_directories(dir.path() / "Blender.app");

  StoredInstallation stored;
  stored.id = "veltro:blender:4.2.3";
  stored.program_id = "blender";
  stored.version = "4.2.3";
  stored.path = dir.path() / "blender";
  stored.installed_at = "2024-05-01T10:00:00Z";
  // The JSON check at the end finds 7 again as catalogSequence and true as signatureChecked.
  stored.verified = StoredVerified{std::string(64, 'a'), 7, true};

  // The problems are compared in order: a missing executable comes before a missing notarization.
  struct Case {
    StoredLauncher launcher;
    bool not_notarized;
    bool launchable;
    std::vector<InstallationProblem> problems;
  };
  const InstallationProblem missing{InstallationProblem::ExecutableMissing{}};
  const InstallationProblem notarized{InstallationProblem::NotNotarized{}};
  // An app that is not notarized stays launchable and just gains a problem. For an AppImage the
  // second path decides when it is given, so bin/blender is enough although x.AppImage does not
  // exist; without it x.AppImage itself is looked for and found missing. The doubled slash in the
  // first path does no harm.
  const Case cases[] = {
      {{StoredLauncher::Exe{"bin//blender"}}, false, true, {}},
      {{StoredLauncher::Exe{"bin"}}, false, false, {missing}},                  // a folder is no executable
      {{StoredLauncher::MacApp{"bin/blender"}}, false, false, {missing}},       // a file is no bundle
      {{StoredLauncher::MacApp{"../Blender.app"}}, true, true, {notarized}},
      {{StoredLauncher::AppImage{"x.AppImage", "bin/blender"}}, false, true, {}},
      {{StoredLauncher::AppImage{"x.AppImage", std::nullopt}}, true, false, {missing, notarized}},
  };
  for (const auto& c : cases) {
    stored.launcher = c.launcher;
    stored.not_notarized = c.not_notarized;
    auto view = stored_installation_view(stored, std::nullopt);
    EXPECT_EQ(view.launchable, c.launchable);
    EXPECT_EQ(view.problems, c.problems);
    EXPECT_EQ(view.kind, InstallSource::Veltro);
    EXPECT_TRUE(view.managed_by_veltro);
  }
  stored.launcher = StoredLauncher{StoredLauncher::Exe{"bin/blender"}};
  stored.not_notarized = false;
  // The second argument acts as the home folder, so the part of the path up to it is shortened to
  // "~".
  auto view = stored_installation_view(stored, dir.path());
  EXPECT_EQ(view.location, "~/blender/bin/blender");
  // A prefix check that fixes the order of the keys as well as their values.
  EXPECT_EQ(installation_view_json(view).rfind(
                R"({"id":"veltro:blender:4.2.3","programId":"blender","version":"4.2.3","kind":"veltro",)"
                R"("managedByVeltro":true,"location":"~/blender/bin/blender","launchable":true,"problems":[],)",
                0),
            0u);
  const auto json = installation_view_json(view);
  EXPECT_NE(json.find(R"("installedAt":"2024-05-01T10:00:00Z")"), std::string::npos);
  EXPECT_NE(json.find(R"("catalogSequence":7,"signatureChecked":true},"setupScopeId":null})"), std::string::npos);
}

}  // namespace
}  // namespace veltro
