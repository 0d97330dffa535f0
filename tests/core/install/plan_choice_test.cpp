/*
 * Checks which release and artifact a plan is made for, given the host and an optional version or
 * channel, and which error comes back when none fits. The first test runs a table of hosts and
 * requests against one fixed set of releases and reduces each result to a line of text. The others
 * cover preview-only programs, failed lookups and the note for Intel Macs that get an older
 * release.
 */
#include <gtest/gtest.h>

#include "plan_fixture.hpp"

namespace veltro {
namespace {

using test::plan_artifact;
using test::preview;
using test::release;
using A = ArtifactArch;
using C = ReleaseChannel;
using K = ArtifactKind;

class PlanChoice : public test::PlanInputsTest {};

// The release and artifact a plan is made for, and what it says when there is none.
TEST_F(PlanChoice, TakesTheReleaseAndArtifactForThisComputer) {
  // File names are made of system, architecture and kind, so the name in a result tells which of
  // these artifacts was chosen.
  const auto win = plan_artifact(Os::Windows, A::X86_64);
  const auto linux_x64 = plan_artifact(Os::Linux, A::X86_64, K::TarXz);
  const auto linux_any = plan_artifact(Os::Linux, A::Universal, K::AppImage);
  const auto mac_arm = plan_artifact(Os::Macos, A::Aarch64, K::Dmg);
  const auto mac_intel = plan_artifact(Os::Macos, A::X86_64, K::Dmg);
  // Each release lacks some system on purpose. 5.2.0 and 6.0-beta are newer than both lts
  // releases, so a choice by version alone would show up as a wrong result.
  const std::vector<ReleaseSpec> releases = {
      release("5.2.0", C::Stable, {win, linux_x64, mac_arm}),
      release("4.2.10", C::Lts, {win, mac_arm}),
      release("4.2.3", C::Lts, {linux_x64, mac_intel, linux_any}),
      release("6.0-beta", C::Preview, {win, linux_x64}),
  };
  struct Case {
    const char* what;
    HostPlatform host;
    std::optional<std::string> version;
    std::optional<ReleaseChannel> channel;
    std::string want;  // "version channel fileName", or the AppError
  };
  // Without version or channel the lts releases are tried. Linux on x86_64 skips 4.2.10, which has
  // no Linux build, and takes 4.2.3, where the native archive wins over the universal AppImage. An
  // explicit version is not replaced by another one: 4.2.10 on Linux is an error although 4.2.3
  // would fit. Unknown and unparsable versions give the same error.
  const Case cases[] = {
      {"newest lts with an artifact here", {Os::Windows, Arch::X86_64}, {}, {}, "4.2.10 lts b-windows-x86_64.zip"},
      {"an older lts when the newest has none here", {Os::Linux, Arch::X86_64}, {}, {},
       "4.2.3 lts b-linux-x86_64.tarXz"},
      {"universal when there is no native build", {Os::Linux, Arch::Aarch64}, {}, {},
       "4.2.3 lts b-linux-universal.appImage"},
      {"Apple silicon, native", {Os::Macos, Arch::Aarch64}, {}, {}, "4.2.10 lts b-macos-aarch64.dmg"},
      {"Intel Mac, an older release", {Os::Macos, Arch::X86_64}, {}, {}, "4.2.3 lts b-macos-x86_64.dmg"},
      {"channel stable", {Os::Windows, Arch::X86_64}, {}, C::Stable, "5.2.0 stable b-windows-x86_64.zip"},
      {"channel preview", {Os::Linux, Arch::X86_64}, {}, C::Preview, "6.0-beta preview b-linux-x86_64.tarXz"},
      {"version 5.2 is 5.2.0, channel ignored", {Os::Linux, Arch::X86_64}, "5.2", C::Lts,
       "5.2.0 stable b-linux-x86_64.tarXz"},
      {"a version built for other systems only", {Os::Linux, Arch::X86_64}, "4.2.10", {},
       R"({"kind":"unsupportedPlatform","programId":"blender","os":"linux","arch":"x86_64"})"},
      {"an unknown version", {Os::Windows, Arch::X86_64}, "3.6", {},
       R"({"kind":"unsupportedPlatform","programId":"blender","os":"windows","arch":"x86_64"})"},
      {"a version that does not parse", {Os::Windows, Arch::X86_64}, "neu", {},
       R"({"kind":"unsupportedPlatform","programId":"blender","os":"windows","arch":"x86_64"})"},
      {"no build for this system at all", {Os::Windows, Arch::Aarch64}, {}, C::Preview,
       R"({"kind":"unsupportedPlatform","programId":"blender","os":"windows","arch":"aarch64"})"},
  };
  for (const auto& c : cases) {
    auto in = inputs({test::catalog_program("blender", "Blender", releases)}, c.host);
    auto built = build_install_plan(in, preview("blender", c.version, c.channel));
    // Success and failure end up in one string, so a case that should fail but builds shows the
    // release it took.
    const std::string got = built ? built->plan.version + " " + std::string(catalog_name(built->plan.channel)) + " " +
                                        built->plan.artifact.file_name
                                  : app_error(built);
    EXPECT_EQ(got, c.want) << c.what;
    if (built) {
      // The record holds the full artifact and the plan a summary of it; both must describe the
      // same download.
      EXPECT_EQ(built->artifact.file_name, built->plan.artifact.file_name) << c.what;
    }
  }
}

TEST_F(PlanChoice, PreviewReleasesAloneNeedTheirChannel) {
  auto in = inputs({test::catalog_program(
      "krita", "Krita", {release("6.0", C::Preview, {plan_artifact(Os::Linux, A::X86_64, K::AppImage)})})});
  EXPECT_EQ(app_error(build_install_plan(in, preview("krita"))),
            R"({"kind":"unsupportedPlatform","programId":"krita","os":"linux","arch":"x86_64"})");
  // The same inputs succeed once the channel is named, so the failure above comes from the channel
  // and not from the platform its error mentions.
  auto built = build_install_plan(in, preview("krita", std::nullopt, C::Preview));
  ASSERT_TRUE(built) << app_error(built);
  EXPECT_EQ(built->plan.channel, C::Preview);

  // Ids are matched with their case, so "Krita" does not find "krita".
  EXPECT_EQ(app_error(build_install_plan(in, preview("Krita"))),
            R"({"kind":"notFound","entity":"program","id":"Krita"})");
  // Without a loaded catalog the answer is the same as for an unknown program, not a separate
  // error.
  in.catalog = nullptr;
  EXPECT_EQ(app_error(build_install_plan(in, preview("krita"))),
            R"({"kind":"notFound","entity":"program","id":"krita"})");
}

// Only an Intel Mac that could not take the newest release is told so; an
// Apple-silicon Mac running an Intel build is not.
TEST_F(PlanChoice, TellsAnIntelMacWhenItGetsAnOlderRelease) {
  // The newest release has only an Apple-silicon build, so an Intel Mac falls back to 4.2.3.
  const std::vector<ReleaseSpec> releases = {
      release("5.1.1", C::Lts, {plan_artifact(Os::Macos, A::Aarch64, K::Dmg)}),
      release("4.2.3", C::Lts, {plan_artifact(Os::Macos, A::X86_64, K::Dmg)}),
  };
  // The note names the older release that will be installed, not the newer one that was out of
  // reach.
  const PlanNote intel_old{PlanNote::IntelMacOldRelease{"4.2.3"}};
  const PlanNote check{PlanNote::MacosNotarizationCheck{}};
  auto intel = build_install_plan(inputs({test::catalog_program("blender", "Blender", releases)}, {Os::Macos, Arch::X86_64}),
                                  preview("blender"));
  ASSERT_TRUE(intel) << app_error(intel);
  // The notarization note comes first and the one about the old release after it.
  EXPECT_EQ(intel->plan.notes, (std::vector<PlanNote>{check, intel_old}));

  auto silicon = build_install_plan(
      inputs({test::catalog_program("blender", "Blender", {releases[1]})}, {Os::Macos, Arch::Aarch64}), preview("blender"));
  ASSERT_TRUE(silicon) << app_error(silicon);
  // With only the Intel build on offer an Apple-silicon Mac takes it. The Windows case in the
  // table above gets no such fallback from aarch64 to x86_64.
  EXPECT_EQ(silicon->plan.version, "4.2.3");
  EXPECT_EQ(silicon->plan.notes, (std::vector<PlanNote>{check}));

  // Newer releases count whatever their channel and systems.
  auto preview_only = build_install_plan(
      inputs({test::catalog_program("blender", "Blender",
                                    {releases[1], release("4.3-rc1", C::Preview, {plan_artifact(Os::Windows, A::X86_64)})})},
             {Os::Macos, Arch::X86_64}),
      preview("blender"));
  ASSERT_TRUE(preview_only) << app_error(preview_only);
  // 4.3-rc1 is a preview for Windows that this Mac could not take, yet being newer than 4.2.3 it
  // is enough to bring up the note.
  EXPECT_EQ(preview_only->plan.notes, (std::vector<PlanNote>{check, intel_old}));

  // The newest release of the program is the Intel one: no note.
  auto newest = build_install_plan(
      inputs({test::catalog_program("blender", "Blender", {releases[1]})}, {Os::Macos, Arch::X86_64}), preview("blender"));
  ASSERT_TRUE(newest) << app_error(newest);
  EXPECT_EQ(newest->plan.notes, (std::vector<PlanNote>{check}));
}

}  // namespace
}  // namespace veltro
