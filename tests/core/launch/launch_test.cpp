/*
 * Checks the way from an installation to a running program: launch_target() picks what to start,
 * build_launch_command() turns that into program, arguments and environment changes,
 * child_environment() applies those changes, and spawn_detached() starts the process. The first
 * stages are tested as plain data against a made-up host, so macOS and Windows commands are
 * checked on a POSIX machine too. The request readers are tested on JSON text. The last tests
 * start real processes through /bin/sh and read /proc, so they need Linux; the child reports
 * through a file that the test polls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "../programs/programs_fixture.hpp"
#include "../temp_dir.hpp"
#include "app/launch_ops.hpp"
#include "launch/launch.hpp"
#include "programs/requests.hpp"

namespace veltro {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Builds a host that knows one environment variable, SystemRoot, and at most one executable,
// flatpak. Results therefore do not depend on what is installed on the machine running the tests.
LaunchHost host_for(Os os, std::optional<std::string> system_root = std::nullopt, bool has_flatpak = true) {
  LaunchHost host;
  host.os = os;
  // Captures by value because the function outlives this call inside the returned host.
  host.env = [system_root](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "SystemRoot") return system_root;
    return std::nullopt;
  };
  host.find_executable = [has_flatpak](std::string_view name) -> std::optional<std::filesystem::path> {
    if (has_flatpak && name == "flatpak") return std::filesystem::path("/usr/bin/flatpak");
    return std::nullopt;
  };
  return host;
}

TEST(BuildLaunchCommand, BlenderArgumentsAndModes) {
  const LaunchTarget exe{LaunchTarget::Exe{"/opt/blender/blender"}};
  const std::vector<std::filesystem::path> two = {"/tmp/a.blend", "/tmp/b.blend"};
  struct Case {
    const char* what;
    std::string program_id;
    std::vector<std::filesystem::path> files;
    LaunchMode mode;
    Args want;
  };
  // The autoexec switch appears only when Blender is given files: two files yield three arguments,
  // no files yield none. It stands before the files and before the template switch. Other programs
  // get the bare file list.
  const Case cases[] = {
      {"normal, no files", "blender", {}, LaunchMode::Normal, {}},
      {"normal, two files", "blender", two, LaunchMode::Normal, {"--disable-autoexec", "/tmp/a.blend", "/tmp/b.blend"}},
      {"template with a file", "blender", {"/tmp/a.blend"}, LaunchMode::BlenderAppTemplate,
       {"--disable-autoexec", "--app-template", "veltro_ps2", "/tmp/a.blend"}},
      {"template without files", "blender", {}, LaunchMode::BlenderAppTemplate, {"--app-template", "veltro_ps2"}},
      {"another program gets its files only", "krita", {"/tmp/a.kra"}, LaunchMode::Normal, {"/tmp/a.kra"}},
  };
  for (const auto& c : cases) {
    auto cmd = build_launch_command(exe, c.program_id, c.files, c.mode, host_for(Os::Linux));
    ASSERT_TRUE(cmd) << c.what;
    EXPECT_EQ(cmd->args, c.want) << c.what;
    EXPECT_EQ(cmd->program, "/opt/blender/blender");
    EXPECT_EQ(cmd->working_dir, std::filesystem::path("/opt/blender"));
    EXPECT_EQ(cmd->env_remove.size(), STRIPPED_ENV_VARS.size());
    EXPECT_TRUE(cmd->env_set.empty());
  }
  // Run with and without files, since the refusal must depend on the program alone and not on
  // there being something to open.
  for (const auto& files : {std::vector<std::filesystem::path>{}, two}) {
    auto refused = build_launch_command(exe, "krita", files, LaunchMode::BlenderAppTemplate, host_for(Os::Linux));
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<LaunchError::NotLaunchable>(refused.error().v).message,
              "das App-Template gibt es nur für Blender");
  }
}

TEST(BuildLaunchCommand, EachTargetOnEachSystem) {
  const std::vector<std::filesystem::path> file = {"/Users/a/x.blend"};
  struct Case {
    const char* what;
    LaunchTarget target;
    LaunchHost host;
    std::vector<std::filesystem::path> files;
    std::string program;
    Args args;
    // Empty means that the command sets no working directory, as for targets started through a
    // helper such as open, explorer.exe or flatpak.
    std::optional<std::string> working_dir;
    bool extract_and_run = false;
  };
  // Where a target needs a helper, the order of arguments matters. macOS open hands everything
  // after --args to the program untouched, so the files must come before it. The store target
  // passes no files on, although one is given. SystemRoot is used only when absolute: "D:\Win" is
  // taken, while "Windows" and an unset value both end at C:\Windows.
  const std::vector<Case> cases = {
      {"mac bundle with a file", {LaunchTarget::MacApp{"/Applications/Blender.app"}}, host_for(Os::Macos), file,
       "/usr/bin/open", {"-n", "-a", "/Applications/Blender.app", "/Users/a/x.blend", "--args", "--disable-autoexec"},
       std::nullopt},
      {"mac bundle alone", {LaunchTarget::MacApp{"/Applications/Blender.app"}}, host_for(Os::Macos), {}, "/usr/bin/open",
       {"-n", "-a", "/Applications/Blender.app"}, std::nullopt},
      {"windows exe", {LaunchTarget::Exe{"C:\\Program Files\\Blender Foundation\\Blender 4.2\\blender.exe"}},
       host_for(Os::Windows), {}, "C:\\Program Files\\Blender Foundation\\Blender 4.2\\blender.exe", {},
       "C:\\Program Files\\Blender Foundation\\Blender 4.2"},
      {"store app drops files", {LaunchTarget::MsStore{"BlenderFoundation.Blender_ppwjx1n5r4v9t!Blender"}},
       host_for(Os::Windows, "D:\\Win"), file, "D:\\Win\\explorer.exe",
       {"shell:AppsFolder\\BlenderFoundation.Blender_ppwjx1n5r4v9t!Blender"}, std::nullopt},
      {"store app, SystemRoot relative", {LaunchTarget::MsStore{"X"}}, host_for(Os::Windows, "Windows"), {},
       "C:\\Windows\\explorer.exe", {"shell:AppsFolder\\X"}, std::nullopt},
      {"store app, SystemRoot unset", {LaunchTarget::MsStore{"X"}}, host_for(Os::Windows), {},
       "C:\\Windows\\explorer.exe", {"shell:AppsFolder\\X"}, std::nullopt},
      {"flatpak", {LaunchTarget::Flatpak{"org.blender.Blender"}}, host_for(Os::Linux), file, "/usr/bin/flatpak",
       {"run", "org.blender.Blender", "--disable-autoexec", "/Users/a/x.blend"}, std::nullopt},
      {"snap", {LaunchTarget::Snap{"blender"}}, host_for(Os::Linux), {}, "/snap/bin/blender", {}, std::nullopt},
      {"appimage", {LaunchTarget::AppImage{"/home/a/Apps/B.AppImage"}}, host_for(Os::Linux), {},
       "/home/a/Apps/B.AppImage", {}, "/home/a/Apps", true},
      {"apprun", {LaunchTarget::AppRun{"/opt/b/AppRun"}}, host_for(Os::Linux), {}, "/opt/b/AppRun", {}, "/opt/b"},
  };
  for (const auto& c : cases) {
    auto cmd = build_launch_command(c.target, "blender", c.files, LaunchMode::Normal, c.host);
    ASSERT_TRUE(cmd) << c.what;
    EXPECT_EQ(cmd->program.string(), c.program) << c.what;
    EXPECT_EQ(cmd->args, c.args) << c.what;
    // The Windows case needs the directory split by the rules of the host's system, not of the
    // machine running the test: on POSIX, std::filesystem sees no separator in a backslash path
    // and would find no parent directory.
    EXPECT_EQ(cmd->working_dir ? std::optional<std::string>(cmd->working_dir->string()) : std::nullopt, c.working_dir)
        << c.what;
    // Only the AppImage case expects an added variable; the unpacked AppRun next to it must start
    // without one.
    EXPECT_EQ(!cmd->env_set.empty(), c.extract_and_run) << c.what;
    if (c.extract_and_run) {
      EXPECT_EQ(cmd->env_set.front(), (std::pair<std::string, std::string>{"APPIMAGE_EXTRACT_AND_RUN", "1"}));
    }
  }
  // Both refusals come back as a NotLaunchable error carrying the German message, before anything
  // is started.
  auto mac_on_linux = build_launch_command({LaunchTarget::MacApp{"/x.app"}}, "blender", {}, LaunchMode::Normal,
                                           host_for(Os::Linux));
  ASSERT_FALSE(mac_on_linux);
  EXPECT_EQ(std::get<LaunchError::NotLaunchable>(mac_on_linux.error().v).message, ".app läuft nur auf macOS");
  auto no_flatpak = build_launch_command({LaunchTarget::Flatpak{"org.kde.krita"}}, "krita", {}, LaunchMode::Normal,
                                         host_for(Os::Linux, std::nullopt, false));
  ASSERT_FALSE(no_flatpak);
  EXPECT_EQ(std::get<LaunchError::NotLaunchable>(no_flatpak.error().v).message, "flatpak nicht gefunden");
}

TEST(LaunchTarget, FromTheStoredLauncherOrTheDetectedLocation) {
  const std::optional<std::filesystem::path> home = std::filesystem::path("/home/anna");
  InstallationView view;
  view.kind = InstallSource::System;
  struct Case {
    InstallSource kind;
    std::string location;
    LaunchTarget want;
  };
  // Without a stored launcher the kind and the shape of the location decide. A leading ~ is
  // replaced by the given home directory. The suffix test minds case, so Blender.APP is treated as
  // an ordinary executable. For a snap the last path component counts: /snap/bin/krita becomes
  // krita.
  const Case cases[] = {
      {InstallSource::System, "~/Apps/Tool.AppImage", {LaunchTarget::AppImage{"/home/anna/Apps/Tool.AppImage"}}},
      {InstallSource::Manual, "/Volumes/B/Blender.app", {LaunchTarget::MacApp{"/Volumes/B/Blender.app"}}},
      {InstallSource::Manual, "/Volumes/B/Blender.APP", {LaunchTarget::Exe{"/Volumes/B/Blender.APP"}}},
      {InstallSource::Flatpak, "org.kde.krita", {LaunchTarget::Flatpak{"org.kde.krita"}}},
      {InstallSource::Snap, "/snap/bin/krita", {LaunchTarget::Snap{"krita"}}},
      {InstallSource::MsStore, "X!App", {LaunchTarget::MsStore{"X!App"}}},
      {InstallSource::Steam, "/usr/bin/blender", {LaunchTarget::Exe{"/usr/bin/blender"}}},
  };
  for (const auto& c : cases) {
    view.kind = c.kind;
    view.location = c.location;
    EXPECT_EQ(launch_target(view, std::nullopt, home), c.want) << c.location;
  }
  StoredInstallation stored;
  stored.path = "/home/anna/Programme/krita";
  // The view still holds the Steam location from the last case, so this also shows that a stored
  // launcher wins over the detected location. The relative entry is joined to the stored path and
  // the double slash collapses.
  stored.launcher = StoredLauncher{StoredLauncher::Exe{"bin//krita.exe"}};
  EXPECT_EQ(launch_target(view, stored, home), (LaunchTarget{LaunchTarget::Exe{"/home/anna/Programme/krita/bin/krita.exe"}}));
  // With an unpacked AppRun recorded next to the image, the AppRun is chosen and the image itself
  // is not.
  stored.launcher = StoredLauncher{StoredLauncher::AppImage{"krita.AppImage", "squashfs-root/AppRun"}};
  EXPECT_EQ(launch_target(view, stored, home),
            (LaunchTarget{LaunchTarget::AppRun{"/home/anna/Programme/krita/squashfs-root/AppRun"}}));
}

TEST(ChildEnvironment, CleansWhatAnAppImageLeftBehind) {
  LaunchCommand cmd;
  // Fills the removal list with the same names whose number the command builder test expects in
  // env_remove.
  for (auto name : STRIPPED_ENV_VARS) cmd.env_remove.emplace_back(name);
  cmd.env_set = {{"APPIMAGE_EXTRACT_AND_RUN", "1"}};
  using Env = std::vector<std::pair<std::string, std::string>>;
  // APPDIR is the prefix to clean away: PATH loses its first entry and keeps /usr/bin.
  // XDG_DATA_DIRS consists of nothing else and stays as an empty variable instead of vanishing.
  // The lower-case webkit_x survives because names are matched with case on Linux. Remaining
  // variables keep their order and the set ones are appended.
  const Env parent = {{"APPDIR", "/tmp/.mount_x"},
                      {"PATH", "/tmp/.mount_x/usr/bin:/usr/bin"},
                      {"XDG_DATA_DIRS", "/tmp/.mount_x/usr/share"},
                      {"LD_LIBRARY_PATH", "/tmp/.mount_x/usr/lib"},
                      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                      {"webkit_x", "kept"},
                      {"HOME", "/home/anna"}};
  EXPECT_EQ(child_environment(parent, cmd, Os::Linux),
            (Env{{"PATH", "/usr/bin"}, {"XDG_DATA_DIRS", ""}, {"webkit_x", "kept"}, {"HOME", "/home/anna"},
                 {"APPIMAGE_EXTRACT_AND_RUN", "1"}}));
  // An empty APPDIR must not act as a prefix, because every path begins with the empty string and
  // PATH would lose all its entries. The default command removes nothing, so the environment comes
  // back unchanged.
  const Env empty_appdir = {{"APPDIR", ""}, {"PATH", "/tmp/.mount_x/bin"}};
  EXPECT_EQ(child_environment(empty_appdir, LaunchCommand{}, Os::Linux), empty_appdir);
  // Windows names match without regard to case.
  const Env windows = {{"Path", "C:\\x"}, {"ld_library_path", "C:\\y"}};
  // Here ld_library_path is dropped although the list spells it in capitals, and Path keeps its
  // own spelling.
  EXPECT_EQ(child_environment(windows, cmd, Os::Windows), (Env{{"Path", "C:\\x"}, {"APPIMAGE_EXTRACT_AND_RUN", "1"}}));
}

TEST(LaunchRequests, ReadsModesAndRequestForms) {
  auto read = [](std::string_view text) { return json::read_document(text, read_launch_req); };
  // Accepted on purpose: a null installationId, an unknown key, the same file twice, and a mode
  // written as an object with a null payload. Duplicates in files are kept, not merged.
  auto full = read(R"({"programId":"blender","installationId":null,"files":["h1","h1"],"mode":{"normal":null},"x":1})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->files, (std::vector<std::string>{"h1", "h1"}));
  EXPECT_EQ(full->mode, LaunchMode::Normal);
  // A null file list reads as an empty one, and a mode may also be a bare string.
  auto tmpl = read(R"({"programId":"blender","files":null,"mode":"blenderAppTemplate"})");
  ASSERT_TRUE(tmpl);
  EXPECT_EQ(tmpl->mode, LaunchMode::BlenderAppTemplate);
  EXPECT_TRUE(tmpl->files.empty());
  // Refused in turn: a mode with a payload other than null, an unknown mode, a missing programId,
  // a repeated key, and a file that is not a string.
  for (std::string_view bad : {R"({"programId":"b","mode":{"blenderAppTemplate":1}})", R"({"programId":"b","mode":"fast"})",
                               R"({"mode":"normal"})", R"({"programId":"b","programId":"c"})",
                               R"({"programId":"b","files":[1]})"}) {
    EXPECT_FALSE(read(bad)) << bad;
  }
  // Arguments may also come as an array, by position. The count must fit exactly, so one or three
  // entries fail.
  auto pref = json::read_document(R"(["blender","flatpak:org.blender.Blender"])", read_set_preferred_req);
  ASSERT_TRUE(pref);
  EXPECT_EQ(pref->installation_id, "flatpak:org.blender.Blender");
  // The null installationId that a launch request allows is refused here.
  for (std::string_view bad : {R"(["blender"])", R"(["a","b","c"])", R"({"programId":"a","installationId":null})"}) {
    EXPECT_FALSE(json::read_document(bad, read_set_preferred_req)) << bad;
  }
  EXPECT_TRUE(json::read_document(R"(["krita"])", read_add_manual_req));
  EXPECT_FALSE(json::read_document(R"({"programId":5})", read_add_manual_req));
}

// Starting for real: a script stands in for Blender and writes down what it got.
class RealLaunch : public test::ProgramsApp {
 protected:
  // The test builds its installation view by hand, so an empty catalog is enough.
  void SetUp() override {
    auto env = std::make_shared<DetectEnv>(test::memory_env(Os::Linux, real_detect_fs()));
    open(env, Catalog{});
  }
};


// Runs the whole path once with a real child, then checks what the child saw, that it was reaped,
// and that two unusable installations are refused.
TEST_F(RealLaunch, StartsDetachedWithCleanEnvironmentAndIsReaped) {
  const auto dir = dir_.path() / "blender";
  std::filesystem::create_directories(dir);
  const auto log = dir_.path() / "seen.txt";
  {
    // The inner block closes the script before it is started; Linux refuses to execute a file that
    // is still open for writing.
    std::ofstream script(dir / "blender");
    // The script writes to a .tmp file and renames it at the end, so the polling loop sees either
    // no file or the complete text. Field 6 of /proc/PID/stat is the session id, and $$ remains
    // the script's own process id even inside the $(...) subshell.
    script << "#!/bin/sh\n{ pwd; echo \"$@\"; echo \"LD=${LD_PRELOAD-unset} WK=${WEBKIT_TEST_VAR-unset} "
              "SID=$(cut -d' ' -f6 /proc/$$/stat) PID=$$\"; } > '"
           << log.string() << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\n";
  }
  ::chmod((dir / "blender").c_str(), 0755);

  InstallationView view;
  view.id = "manual:blender:x";
  view.program_id = "blender";
  view.kind = InstallSource::Manual;
  view.location = (dir / "blender").string();
  view.launchable = true;
  ::setenv("WEBKIT_TEST_VAR", "1", 1);
  // The variable is set in the test process just around this call, so the child could only have it
  // by inheriting it; WK=unset below proves that it was filtered out.
  auto record = launch_installation(*app_, view, {"/tmp/a.blend"}, LaunchMode::Normal);
  ::unsetenv("WEBKIT_TEST_VAR");
  ASSERT_TRUE(record) << core_error_text(record.error());
  ASSERT_TRUE(record->pid);
  // rfind with position 0 tests for a prefix, because the process id that follows differs on each
  // run.
  EXPECT_EQ(launch_record_json(*record).rfind(R"({"programId":"blender","installationId":"manual:blender:x","pid":)", 0),
            0u);

  std::string seen;
  // Waits at most 500 times 10 ms, about five seconds. While the file does not exist the stream
  // yields no characters, seen stays empty and the loop goes on.
  for (int i = 0; i < 500 && seen.empty(); ++i) {
    std::ifstream in(log);
    seen.assign(std::istreambuf_iterator<char>(in), {});
    if (seen.empty()) std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(seen.find(dir.string() + "\n--disable-autoexec /tmp/a.blend\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("WK=unset"), std::string::npos) << seen;
  // Its own session: the session id is its own process id.
  EXPECT_NE(seen.find("SID=" + std::to_string(*record->pid) + " PID=" + std::to_string(*record->pid)), std::string::npos)
      << seen;

  bool reaped = false;
  // A child that has ended keeps its /proc entry until its parent waits for it. The entry
  // disappearing therefore shows that the launcher collected it.
  for (int i = 0; i < 500 && !reaped; ++i) {
    reaped = !std::filesystem::exists("/proc/" + std::to_string(*record->pid));
    if (!reaped) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(reaped) << "the ended child stays a zombie";

  // The flag alone is enough for a refusal, even though the script still exists at this location.
  view.launchable = false;
  auto refused = launch_installation(*app_, view, {}, LaunchMode::Normal);
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_text(refused.error()), "Installation nicht startbar: Die Startdatei fehlt");
  view.launchable = true;
  // A relative path would depend on the current directory, so it is refused even with the flag set
  // again.
  view.location = "relative/blender";
  refused = launch_installation(*app_, view, {}, LaunchMode::Normal);
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_text(refused.error()), "Installation nicht startbar: Programmpfad ist nicht absolut");
}

// A launched program gets null streams and nothing else of the application:
// not even descriptors opened without close-on-exec.
TEST(SpawnDetached, AProgramThatIsNotThereIsSaidInGerman) {
  test::TempDir dir;
  LaunchCommand command;
  command.program = dir.path() / "fehlt";
  // The failed start must reach the caller as an error and not as the id of a child that dies at
  // once. Error 2 is ENOENT, the missing file.
  auto pid = spawn_detached(command, Os::Linux);
  ASSERT_FALSE(pid);
  const auto* spawn = std::get_if<LaunchError::Spawn>(&pid.error().v);
  ASSERT_NE(spawn, nullptr);
  EXPECT_EQ(spawn->reason, "Datei oder Ordner nicht gefunden (os error 2)");
}

TEST(SpawnDetached, TheProgramInheritsOnlyItsStandardStreams) {
  test::TempDir dir;
  const auto seen = dir.path() / "seen.txt";
  // Opened without O_CLOEXEC on purpose, so a plain fork and exec would pass it on.
  const int low = ::open("/dev/null", O_RDONLY);
  // Must not be one of the standard streams, which the child is expected to have open.
  ASSERT_GE(low, 3);
  // F_DUPFD returns the lowest free descriptor from 200 upwards, without close-on-exec. It catches
  // a launcher that closes only the first few descriptors.
  const int high = ::fcntl(low, F_DUPFD, 200);
  ASSERT_GE(high, 200);
  LaunchCommand command;
  command.program = "/bin/sh";
  // After -c and the script, the next argument becomes $0, so the output path needs no quoting
  // inside the script. The rename again keeps the poll from reading half a list.
  command.args = {"-c",
                  "for fd in 0 1 2 " + std::to_string(low) + " " + std::to_string(high) +
                      "; do if [ -e /proc/self/fd/$fd ]; then echo \"$fd offen\"; else echo \"$fd zu\"; fi; done "
                      "> \"$0.tmp\"; mv \"$0.tmp\" \"$0\"",
                  seen.string()};
  // Both descriptors must still be open during this call, otherwise the child could not inherit
  // them and the test would prove nothing.
  auto pid = spawn_detached(command, Os::Linux);
  ::close(low);
  ::close(high);
  ASSERT_TRUE(pid) << core_error_text(CoreError{pid.error()});

  std::string text;
  for (int i = 0; i < 500 && text.empty(); ++i) {
    std::ifstream in(seen);
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (text.empty()) std::this_thread::sleep_for(10ms);
  }
  // The exact comparison also fixes the order of the lines and fails on empty text if the child
  // never reported.
  EXPECT_EQ(text, "0 offen\n1 offen\n2 offen\n" + std::to_string(low) + " zu\n" + std::to_string(high) + " zu\n");
}

}  // namespace
}  // namespace veltro
