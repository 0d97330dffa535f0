#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/temp_dir.hpp"
#include "update_fakes.hpp"
#include "updater/install.hpp"

namespace veltro::shell {
namespace {

using test::read_whole;

// A fake "executable" in a fresh folder, replaced the way the running
// program is.
class ExecutableInstall : public ::testing::Test {
 protected:
  // 0750 is neither the 0600 of a staged file nor a usual default, so finding it after an install
  // proves that it was taken from the old program.
  void SetUp() override {
    std::ofstream(target_, std::ios::binary) << "old program";
    ASSERT_EQ(::chmod(target_.c_str(), 0750), 0);
  }

  // Writes the bytes where the installer wants them, in place of a download. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  std::filesystem::path stage(std::string_view bytes) {
    auto staged = installer_.stage_path(PendingUpdate{"0.2.0", {}, {}, "https://x/y", "s"});
    EXPECT_TRUE(staged);
    std::ofstream(*staged, std::ios::binary) << bytes;
    // The download leaves the file with the default mode.
    ::chmod(staged->c_str(), 0600);
    return *staged;
  }

  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
  static mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  // The inode number stays with a file when it is renamed, while a copy gets a new one.
  static ino_t inode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
  }

  // The order matters: target_ is built from dir_, and installer_ from target_.
  veltro::test::TempDir dir_;
  std::filesystem::path target_ = dir_.path() / "veltro-studio";
  ExecutableInstaller installer_{target_, {target_.string(), "--flag", "zwei Wörter"}, {}};
};

TEST_F(ExecutableInstall, StagesNextToTheProgramAndReplacesItInOneStep) {
  const auto staged = stage("new program");
  EXPECT_EQ(staged.parent_path(), target_.parent_path());
  EXPECT_NE(staged.filename(), target_.filename());
  // Read now, because the staged name no longer exists after the install.
  const ino_t staged_inode = inode_of(staged);

  ASSERT_TRUE(installer_.install(staged));
  EXPECT_EQ(read_whole(target_), "new program");
  // The very file that was written is now the program (a rename, no copy),
  // and the staged name is gone.
  EXPECT_EQ(inode_of(target_), staged_inode);
  EXPECT_FALSE(std::filesystem::exists(staged));
  // The old file's mode, executable by its owner.
  EXPECT_EQ(mode_of(target_), 0750u);
  // One entry in the folder: the program itself, with no backup or temporary file beside it.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator()),
      1);
}

TEST_F(ExecutableInstall, AProgramWithoutExecuteBitsStillGetsOneForItsOwner) {
  ASSERT_EQ(::chmod(target_.c_str(), 0644), 0);
  ASSERT_TRUE(installer_.install(stage("new")));
  // The old mode plus the owner's execute bit: 0644 | 0100 is 0744. Group and others gain nothing.
  EXPECT_EQ(mode_of(target_), 0744u);
}

TEST_F(ExecutableInstall, AFailedInstallLeavesTheOldProgram) {
  // Never created, so there is nothing to move over the target.
  const auto missing = dir_.path() / "nothing-staged";
  auto result = installer_.install(missing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::Failed);
  EXPECT_NE(result.error().message.find("could not be installed"), std::string::npos);
  EXPECT_EQ(read_whole(target_), "old program");

  const auto staged = stage("new");
  // The way out for an update that was staged but not installed: the file is removed and the
  // program stays untouched.
  installer_.discard(staged);
  EXPECT_FALSE(std::filesystem::exists(staged));
}

TEST_F(ExecutableInstall, RestartRunsTheCleanupThenTheNewFileWithTheSameArguments) {
  const auto out = dir_.path() / "args.txt";
  const auto marker = dir_.path() / "cleaned";
  // Writes each argument followed by a bar, so an argument that was split at its blank would show
  // as two pieces.
  const std::string script =
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > '" + out.string() + "'\n";
  ASSERT_TRUE(installer_.install(stage(script)));

  ExecutableInstaller restarting{
      target_, {target_.string(), "--flag", "zwei Wörter"}, [&] { std::ofstream(marker) << "ja"; }};
  // restart() replaces the process it runs in, so it gets a child of its own. Exit code 127 then
  // means that the exec failed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    restarting.restart();  // returns only when the exec failed
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(marker));
  // The first entry of the argument list is the program's own name, which "$@" leaves out. "zwei
  // Wörter" arrives as one argument.
  EXPECT_EQ(read_whole(out), "--flag|zwei Wörter|");
}

// The restarted program inherits no descriptor the old one held open without
// close-on-exec.
TEST_F(ExecutableInstall, TheRestartedProgramGetsOnlyTheStandardStreams) {
  const auto out = dir_.path() / "fds.txt";
  const std::string script =
      "#!/bin/sh\nfor fd in \"$@\"; do if [ -e /proc/self/fd/$fd ]; then echo \"$fd offen\"; "
      "else echo \"$fd zu\"; fi; done > '" + out.string() + "'\n";
  ASSERT_TRUE(installer_.install(stage(script)));

  // Opened without O_CLOEXEC, so a plain exec would hand it on. The check for 3 or more makes sure
  // that it is not one of the standard streams.
  const int held = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(held, 3);
  // The arguments are the descriptor numbers the script looks up: 1 has to be open, the held one
  // closed.
  ExecutableInstaller restarting{target_, {target_.string(), "1", std::to_string(held)}, {}};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    restarting.restart();  // returns only when the exec failed
    ::_exit(127);
  }
  ::close(held);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_whole(out), "1 offen\n" + std::to_string(held) + " zu\n");
}

TEST_F(ExecutableInstall, ARestartThatCannotExecReportsIt) {
  // No fork is needed: the file does not exist, so the exec fails and restart() returns its error
  // to the test.
  ExecutableInstaller broken{dir_.path() / "gone", {}, {}};
  const UpdateError error = broken.restart();
  EXPECT_NE(error.message.find("could not be started"), std::string::npos);
}

TEST(CurrentProgram, NamesTheRunningExecutableAndItsArguments) {
  auto exe = current_executable();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(std::filesystem::is_regular_file(*exe));
  const auto arguments = current_arguments();
  ASSERT_FALSE(arguments.empty());
}

}  // namespace
}  // namespace veltro::shell
