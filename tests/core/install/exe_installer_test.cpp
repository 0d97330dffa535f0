/*
 * Checks the argument lists for NSIS and Inno setups and how run_exe_installer maps a process
 * result to success or an InstallError, with FakeRunner in place of a real process.
 */
#include "install/exe_installer.hpp"

#include <gtest/gtest.h>

#include "core/install/install_fixture.hpp"

namespace veltro {
namespace {

using test::exited;
using test::FakeRunner;

TEST(ExeInstaller, EachSetupSystemGetsItsSilentArgumentsWithTheFolderAsOneEntry) {
  // The space shows that the folder stays one entry without added quotes. NSIS also needs /D= to
  // be the last argument.
  const std::filesystem::path target = "/tmp/Veltro Programme/prog";
  EXPECT_EQ(installer_arguments(InstallerType::Nsis, target),
            (std::vector<std::string>{"/S", "/D=/tmp/Veltro Programme/prog"}));
  EXPECT_EQ(installer_arguments(InstallerType::Inno, target),
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CURRENTUSER",
                                      "/DIR=/tmp/Veltro Programme/prog"}));
}

TEST(ExeInstaller, OnlyExitCodeZeroIsSuccess) {
  struct Case {
    FakeRunner::Answer answer;
    std::optional<std::string> failure;
  };
  // Text on stderr does not turn exit code 0 into a failure. A process without an exit code reads
  // "None", and a runner error keeps its own text after "Installer: ".
  const std::vector<Case> cases = {
      {[](const auto&) { return exited(0, "", "warning on stderr"); }, std::nullopt},
      {[](const auto&) { return exited(2); }, "Installer endete mit Some(2)"},
      {[](const auto&) { return exited(3010); }, "Installer endete mit Some(3010)"},
      {[](const auto&) { return ProcessOutput{std::nullopt, "", ""}; }, "Installer endete mit None"},
      {[](const auto&) { return test::runner_error("Zeitlimit überschritten"); },
       "Installer: Zeitlimit überschritten"},
  };
  for (const Case& c : cases) {
    FakeRunner runner(c.answer);
    auto result = run_exe_installer(runner, "/dl/setup.exe", "/staging/job", InstallerType::Nsis);
    if (!c.failure) {
      EXPECT_TRUE(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), (InstallError{InstallError::Process{*c.failure}}));
    }
    // Holds for the failing cases too: a failed setup is not started a second time.
    ASSERT_EQ(runner.calls().size(), 1u);
    EXPECT_EQ(runner.calls()[0].program, "/dl/setup.exe");
    EXPECT_EQ(runner.calls()[0].timeout, std::chrono::seconds(900));
  }
}

}  // namespace
}  // namespace veltro
