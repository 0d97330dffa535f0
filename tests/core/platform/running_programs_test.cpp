/*
 * Checks whether some running program was started from inside a folder. A table covers the textual
 * path comparison for both path flavours, without touching the disk. The other tests start a real
 * child process from a temporary folder and ask the system, once directly and once through a
 * linked folder.
 */
#include "platform/running_programs.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"

// POSIX leaves this declaration to the program; the child gets the test's own environment through
// it.
extern char** environ;

namespace veltro::platform {
namespace {

namespace fs = std::filesystem;

TEST(RunningPrograms, AFolderHoldsAPathByWholeComponents) {
  struct Case {
    std::string_view path, folder;
    PathFlavour flavour;
    bool under;
  };
  constexpr auto P = PathFlavour::Posix;
  constexpr auto W = PathFlavour::Windows;
  // Components are compared whole: /p/blender-old begins with the characters of /p/blender but
  // differs in its second component. A folder holds itself, and an empty folder holds nothing. In
  // the Windows flavour both slashes separate and the drive letter ignores case, while the other
  // components and the server name do not.
  const std::vector<Case> cases = {
      {"/p/blender/blender", "/p/blender", P, true},
      {"/p/blender/bin/lib/blender", "/p/blender", P, true},
      {"/p/blender", "/p/blender", P, true},
      {"/p/blender/blender", "/p/blender/", P, true},
      {"/p/blender-old/blender", "/p/blender", P, false},
      {"/p/blender", "/p/blender/blender", P, false},
      {"/P/blender/blender", "/p/blender", P, false},
      {"p/blender/blender", "/p/blender", P, false},
      // Nothing but the separators is normalised.
      {"/p/x/../blender/blender", "/p/blender", P, false},
      {"/p//blender/blender", "/p/blender", P, true},
      {"/p/blender/blender", "", P, false},
      {"C:\\P\\blender\\blender.exe", "C:\\P\\blender", W, true},
      {"c:\\P\\blender\\blender.exe", "C:\\P\\blender", W, true},
      {"C:\\P\\blender\\blender.exe", "c:/P/blender", W, true},
      {"C:\\P\\blender-old\\blender.exe", "C:\\P\\blender", W, false},
      {"C:\\p\\blender\\blender.exe", "C:\\P\\blender", W, false},
      {"D:\\P\\blender\\blender.exe", "C:\\P\\blender", W, false},
      {"\\\\srv\\share\\blender\\blender.exe", "\\\\srv\\share", W, true},
      {"\\\\SRV\\share\\blender\\blender.exe", "\\\\srv\\share", W, false},
      // A backslash is part of a POSIX name.
      {"/p/blender\\x/blender", "/p/blender", P, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::path_lies_under(c.path, c.folder, c.flavour), c.under) << c.path << " in " << c.folder;
  }
}

// A copy of sleep(1) started from inside a folder, ended and reaped when the
// test is done.
class SleepingChild {
 public:
  explicit SleepingChild(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path exe = folder / "sleep";
    // A copy and not a link, because a process started through a link runs from the target's path,
    // outside the folder. copy_file refuses to overwrite, so each child needs a folder of its own.
    fs::copy_file(fs::canonical("/bin/sleep"), exe);
    fs::permissions(exe, fs::perms::owner_all);
    std::string program = exe.string();
    std::string seconds = "600";
    // argv wants writable, null-terminated strings, which is why both are local non-const strings;
    // they live until the spawn has returned.
    char* argv[] = {program.data(), seconds.data(), nullptr};
    // glibc's posix_spawn returns once the child has executed the program.
    started_ = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) == 0;
  }
  ~SleepingChild() { stop(); }
  SleepingChild(const SleepingChild&) = delete;
  SleepingChild& operator=(const SleepingChild&) = delete;

  bool started() const { return started_; }
  // Waiting after the kill means the process is gone from the process list once this returns,
  // which the last check of the first child test relies on. Clearing started_ makes the
  // destructor's later call do nothing, so a process id that has since been reused is not hit.
  void stop() {
    if (!started_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    started_ = false;
  }

 private:
  // kill with -1 would signal every process the caller may reach, so the started_ check has to
  // stay in front of it.
  pid_t pid_ = -1;
  bool started_ = false;
};

TEST(RunningPrograms, SeesAChildStartedFromTheFolderOrBelowIt) {
  test::TempDir dir;
  const fs::path programs = dir.path() / "Programme";
  const fs::path install = programs / "blender" / "4.2";
  fs::create_directories(programs / "blender-old");
  // Declared after the TempDir, so the child has ended before its folder is cleaned up.
  SleepingChild child(install / "bin");
  ASSERT_TRUE(child.started());

  EXPECT_TRUE(is_program_running_under(install));
  EXPECT_TRUE(is_program_running_under(install / "bin"));
  EXPECT_TRUE(is_program_running_under(programs));
  EXPECT_FALSE(is_program_running_under(programs / "blender-old"));
  // A path below the executable file does not hold it; the relation runs one way only.
  EXPECT_FALSE(is_program_running_under(install / "bin" / "sleep" / "x"));

  child.stop();
  EXPECT_FALSE(is_program_running_under(install));
}

TEST(RunningPrograms, SeesAChildThroughALinkedProgramsFolder) {
  test::TempDir dir;
  // The programs folder the settings name is a link to the real one; the
  // process list shows the real path.
  const fs::path real = dir.path() / "Platte" / "Programme";
  const fs::path linked = dir.path() / "Programme";
  fs::create_directories(real);
  fs::create_directory_symlink(real, linked);
  // The child is started by the linked path. As text, Programme/krita and Platte/Programme/krita
  // do not contain each other, so comparing the given strings alone would miss it.
  SleepingChild child(linked / "krita" / "5.2");
  ASSERT_TRUE(child.started());

  EXPECT_TRUE(is_program_running_under(linked / "krita" / "5.2"));
  EXPECT_TRUE(is_program_running_under(linked));
  EXPECT_TRUE(is_program_running_under(real / "krita"));
  EXPECT_FALSE(is_program_running_under(linked / "kdenlive"));
}

}  // namespace
}  // namespace veltro::platform
