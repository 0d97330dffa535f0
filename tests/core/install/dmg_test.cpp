/*
 * Tests installing an app from a disk image without running a single macOS tool: a FakeRunner
 * records each call and answers with prepared results. Tools holds one result per tool,
 * runner_for() turns them into a runner, and install() starts the installation with fixed paths.
 * The expected course is attach, read the mount point from the plist output, copy with ditto,
 * detach, then codesign and spctl on the copy. The tests compare the calls made as well as the
 * result, since a failure at one step decides which later ones may still run.
 */
#include "install/dmg.hpp"

#include <gtest/gtest.h>

#include "core/install/install_fixture.hpp"

namespace veltro {
namespace {

using test::exited;
using test::FakeRunner;

// Wraps the entities in the form hdiutil prints with -plist. The text goes in unescaped, so it has
// to be valid XML itself.
std::string plist(const std::string& entities) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>system-entities</key><array>" +
         entities + "</array></dict></plist>\n";
}

// Entities without a mount point are skipped, as are those where it isn't a string and elements
// that aren't dicts: the second row passes over an integer and a bare string and gives
// /Volumes/Second. Output that can't be parsed gives no mount point, just like an empty one.
TEST(DiskImage, TheMountPointIsTheFirstStringMountPointOfTheEntities) {
  struct Case {
    std::string output;
    std::optional<std::string> mount;
  };
  const std::vector<Case> cases = {
      {plist("<dict><key>content-hint</key><string>GUID_partition_scheme</string></dict>"
             "<dict><key>mount-point</key><string>/Volumes/Prog</string></dict>"
             "<dict><key>mount-point</key><string>/Volumes/Other</string></dict>"),
       "/Volumes/Prog"},
      {plist("<dict><key>mount-point</key><integer>5</integer></dict>"
             "<string>not a dict</string>"
             "<dict><key>mount-point</key><string>/Volumes/Second</string></dict>"),
       "/Volumes/Second"},
      {plist("<dict><key>content-hint</key><string>Apple_HFS</string></dict>"), std::nullopt},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", std::nullopt},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>system-entities</key><string>x</string></dict></plist>",
       std::nullopt},
      {"/dev/disk4 GUID_partition_scheme /Volumes/Prog", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(plist_mount_point(c.output), c.mount) << c.output;
}

// Each tool succeeds by default, so a test changes just the result it is about.
struct Tools {
  tl::expected<ProcessOutput, IoError> attach = exited(0, plist("<dict><key>mount-point</key><string>/mnt/vol</string></dict>"));
  tl::expected<ProcessOutput, IoError> ditto = exited(0);
  tl::expected<ProcessOutput, IoError> detach = exited(0);
  tl::expected<ProcessOutput, IoError> codesign = exited(0);
  tl::expected<ProcessOutput, IoError> spctl = exited(0);
};

FakeRunner runner_for(const Tools& t) {
  // Takes the results by copy, so the runner doesn't depend on how long the caller's Tools live.
  return FakeRunner([t](const FakeRunner::Call& call) {
    const std::string tool = call.program.filename().string();
    // One program does two jobs, so the first argument has to tell attach from detach.
    if (tool == "hdiutil") return call.args[0] == "attach" ? t.attach : t.detach;
    if (tool == "ditto") return t.ditto;
    if (tool == "codesign") return t.codesign;
    // Any other program also gets this result; a wrong one is noticed through the list from
    // programs_run().
    return t.spctl;
  });
}

// Full paths in the order of the calls, with the subcommand added for hdiutil, as its two calls
// would look the same otherwise.
std::vector<std::string> programs_run(const FakeRunner& runner) {
  std::vector<std::string> out;
  for (const auto& call : runner.calls()) {
    out.push_back(call.program.string() + (call.program.filename() == "hdiutil" ? " " + call.args[0] : ""));
  }
  return out;
}

// Image, folder to mount under, name of the app and destination of the copy.
auto install(const FakeRunner& runner) {
  return install_from_dmg(runner, "/dl/prog.dmg", "/p/.staging/job-mnt", "Prog.app", "/p/.staging/job/Prog.app");
}

TEST(DiskImage, ASuccessfulInstallRunsTheToolsInOrderWithTheirArgumentsAndLimits) {
  Tools tools;
  // A refusal by spctl doesn't fail the installation; it shows up as the second flag of the
  // checks.
  tools.spctl = exited(3, "", "rejected");
  auto runner = runner_for(tools);
  auto checks = install(runner);
  ASSERT_TRUE(checks) << install_error_text(checks.error());
  EXPECT_EQ(*checks, (DmgChecks{true, false}));
  const auto calls = runner.calls();
  // Must stop the test if calls are missing, because the lines below index up to calls[4].
  ASSERT_EQ(calls.size(), 5u);
  using V = std::vector<std::string>;
  EXPECT_EQ(calls[0].args, (V{"attach", "-nobrowse", "-readonly", "-noautoopen", "-mountrandom", "/p/.staging/job-mnt",
                              "-plist", "/dl/prog.dmg"}));
  // The source is built from the mount point in the plist, /mnt/vol, and not from the folder
  // passed in: -mountrandom picks a new folder below that one.
  EXPECT_EQ(calls[1].args, (V{"/mnt/vol/Prog.app", "/p/.staging/job/Prog.app"}));
  EXPECT_EQ(calls[2].args, (V{"detach", "/mnt/vol", "-force"}));
  // Runs on the copy and after the detach, so the image is no longer needed for the checks.
  EXPECT_EQ(calls[3].args, (V{"--verify", "--deep", "--strict", "/p/.staging/job/Prog.app"}));
  EXPECT_EQ(calls[4].args, (V{"--assess", "--type", "execute", "/p/.staging/job/Prog.app"}));
  EXPECT_EQ(programs_run(runner), (V{"/usr/bin/hdiutil attach", "/usr/bin/ditto", "/usr/bin/hdiutil detach",
                                     "/usr/bin/codesign", "/usr/sbin/spctl"}));
  using std::chrono::seconds;
  EXPECT_EQ(calls[0].timeout, seconds(120));
  // Copying gets ten minutes, the other calls two each.
  EXPECT_EQ(calls[1].timeout, seconds(600));
  EXPECT_EQ(calls[2].timeout, seconds(120));
  EXPECT_EQ(calls[3].timeout, seconds(120));
  EXPECT_EQ(calls[4].timeout, seconds(120));
}

// A failed attach or a missing mount point ends the run with nothing to detach, while a failed
// ditto is still followed by detach. A detach that can't run is ignored.
TEST(DiskImage, FailuresNameTheToolAndTheImageIsDetachedOnceMounted) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    Tools tools;
    std::optional<std::string> failure;  // none: checks come back
    std::optional<DmgChecks> checks;
    V run;
  };
  // Starts from tools that all succeed and applies the one change of the row.
  auto with = [](auto change) {
    Tools t;
    change(t);
    return t;
  };
  const V all{"/usr/bin/hdiutil attach", "/usr/bin/ditto", "/usr/bin/hdiutil detach", "/usr/bin/codesign",
              "/usr/sbin/spctl"};
  // The tool's error output goes into the message trimmed, and the invalid byte \xff becomes
  // U+FFFD (\xef\xbf\xbd). codesign that can't start fails the installation, but one that refuses
  // or ends without an exit code just sets the first flag to false; for spctl even failing to
  // start is no more than a false flag.
  const std::vector<Case> cases = {
      {"attach cannot start", with([](Tools& t) { t.attach = test::runner_error("Zeitlimit überschritten"); }),
       "hdiutil attach: Zeitlimit überschritten", std::nullopt, V{"/usr/bin/hdiutil attach"}},
      {"attach fails", with([](Tools& t) { t.attach = exited(1, "", "  hdiutil: attach failed \xff\n"); }),
       "hdiutil attach endete mit Some(1): hdiutil: attach failed \xef\xbf\xbd", std::nullopt,
       V{"/usr/bin/hdiutil attach"}},
      {"no mount point", with([](Tools& t) { t.attach = exited(0, "not xml"); }),
       "hdiutil lieferte keinen Einhängepunkt", std::nullopt, V{"/usr/bin/hdiutil attach"}},
      {"ditto fails", with([](Tools& t) { t.ditto = exited(1, "", "ditto: No space\n"); }),
       "ditto endete mit Some(1): ditto: No space", std::nullopt,
       V{"/usr/bin/hdiutil attach", "/usr/bin/ditto", "/usr/bin/hdiutil detach"}},
      {"ditto cannot start", with([](Tools& t) { t.ditto = test::runner_error("gone"); }), "ditto: gone", std::nullopt,
       V{"/usr/bin/hdiutil attach", "/usr/bin/ditto", "/usr/bin/hdiutil detach"}},
      {"detach cannot run", with([](Tools& t) { t.detach = test::runner_error("gone"); }), std::nullopt,
       DmgChecks{true, true}, all},
      {"codesign cannot start", with([](Tools& t) { t.codesign = test::runner_error("gone"); }), "codesign: gone",
       std::nullopt, V(all.begin(), all.end() - 1)},
      {"codesign refuses", with([](Tools& t) { t.codesign = exited(1); }), std::nullopt, DmgChecks{false, true}, all},
      {"spctl missing", with([](Tools& t) { t.spctl = test::runner_error("No such file"); }), std::nullopt,
       DmgChecks{true, false}, all},
      {"codesign without exit code", with([](Tools& t) { t.codesign = ProcessOutput{}; }), std::nullopt,
       DmgChecks{false, true}, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto runner = runner_for(c.tools);
    auto result = install(runner);
    if (c.failure) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), (InstallError{InstallError::Process{*c.failure}}));
    } else {
      ASSERT_TRUE(result) << install_error_text(result.error());
      EXPECT_EQ(*result, *c.checks);
    }
    // Checked for failures and successes alike, so a call too many, too few or out of order is
    // noticed.
    EXPECT_EQ(programs_run(runner), c.run);
  }
}

}  // namespace
}  // namespace veltro
