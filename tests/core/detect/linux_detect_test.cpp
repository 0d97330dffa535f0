/*
 * Runs the Linux detection against a small system made of real files and shell scripts in a
 * temporary folder. A test writes programs and desktop entries by their absolute system paths,
 * then env() points the real probes at that folder and detect_linux is called with the hints under
 * test. Found locations come back as system paths, without the temporary folder, and are compared
 * as Hit values. The order of the hits matters, because detect_linux returns them strategy by
 * strategy.
 */
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "detect/strategies.hpp"
#include "detect_fakes.hpp"

namespace veltro {
namespace {

// A whole system built in a temporary folder: the real probes, rooted there,
// read real desktop entries and run real scripts that print what the Debian
// packages, flatpak and snap print.
class LinuxTree : public ::testing::Test {
 protected:
  void write(const std::string& abs, const std::string& content, bool executable = false) {
    // The leading slash has to go, otherwise the join would yield the real system path and the
    // test would write there.
    const auto p = dir_->path() / std::filesystem::path(abs).relative_path();
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement. The content is then complete, and
    // the script can be run; Linux refuses to execute a file still open for writing.
    std::ofstream(p) << content;
    if (executable) ::chmod(p.c_str(), 0755);
  }
  // printf with '%s' prints the text as it stands, percent signs and backslashes included. The
  // text sits in single quotes, so it must not contain one itself.
  void tool(const std::string& abs, const std::string& stdout_text, int code = 0) {
    write(abs, "#!/bin/sh\nprintf '%s' '" + stdout_text + "'\nexit " + std::to_string(code) + "\n", true);
  }

  // Reads the current folder at each call, so an environment made before fresh() still refers to
  // the earlier tree. The search folders and the home are written as system paths; the rooted
  // probes translate them.
  DetectEnv env() const {
    DetectEnv e;
    e.os = Os::Linux;
    e.fs = std::make_shared<test::RootedFs>(dir_->path());
    e.runner = std::make_shared<test::RootedRunner>(dir_->path());
    e.registry = real_uninstall_registry();
    e.path_dirs = {"/usr/local/bin", "/usr/bin", "/bin"};
    e.system_dirs.home = "/home/anna";
    return e;
  }

  static ProgramSpec program(std::string id, LinuxDetect hints) {
    ProgramSpec p;
    p.id = std::move(id);
    p.name = p.id;
    p.detect.linux = std::move(hints);
    return p;
  }

  // A new, empty system.
  void fresh() { dir_ = std::make_unique<test::TempDir>(); }

  std::unique_ptr<test::TempDir> dir_ = std::make_unique<test::TempDir>();
};

// The parts of a finding that these tests compare; the program id is left out.
struct Hit {
  std::string location;
  std::optional<std::string> version;
  InstallSource kind;
  bool is_path;
  bool operator==(const Hit&) const = default;
};

std::vector<Hit> hits(const std::vector<DetectedInstallation>& found) {
  std::vector<Hit> out;
  for (const auto& f : found) out.push_back(Hit{f.location, f.version, f.kind, f.location_is_path});
  return out;
}

TEST_F(LinuxTree, FindsDebianPackagesOnPathWithTheirVersionLines) {
  // The date and time lines after the version must not be picked up.
  tool("/usr/bin/blender", "Blender 3.4.1\n\tbuild date: 2023-02-05\n\tbuild time: 10:00:00\n");
  tool("/usr/bin/inkscape", "Inkscape 1.2.2 (b0a8486541, 2022-12-01)\n");
  tool("/usr/bin/krita", "krita 5.1.5\n");
  tool("/usr/bin/kdenlive", "kdenlive 22.12.3\n");
  const struct {
    const char* id;
    const char* want;
  } cases[] = {{"blender", "3.4.1"}, {"inkscape", "1.2.2"}, {"krita", "5.1.5"}, {"kdenlive", "22.12.3"}};
  for (const auto& c : cases) {
    LinuxDetect hints;
    hints.bin_names = {c.id};
    // Makes detection run the program it found and read the version from its output.
    hints.version_probe = true;
    EXPECT_EQ(hits(detect_linux(env(), program(c.id, hints))),
              (std::vector<Hit>{{std::string("/usr/bin/") + c.id, c.want, InstallSource::System, true}}))
        << c.id;
  }
}

TEST_F(LinuxTree, VersionProbeFailuresStillGiveTheHit) {
  tool("/usr/bin/krita", "nothing to see\n");
  // Prints a perfectly good version but exits with 1, so the output is not believed. The script
  // above is the other case: success without a version in the text.
  tool("/usr/bin/kdenlive", "kdenlive 22.12.3\n", 1);
  for (const char* id : {"krita", "kdenlive"}) {
    LinuxDetect hints;
    hints.bin_names = {id};
    hints.version_probe = true;
    auto found = detect_linux(env(), program(id, hints));
    ASSERT_EQ(found.size(), 1u) << id;
    EXPECT_EQ(found[0].version, std::nullopt) << id;
  }
  // Without the probe the program is never run.
  tool("/usr/bin/inkscape", "");
  // Would answer with a version if asked, so an empty version and an empty call list together show
  // that nothing was run.
  auto runner = std::make_shared<test::ScriptedRunner>([](const std::string&, const std::vector<std::string>&) {
    return tl::expected<ProcessOutput, IoError>(test::exited(0, "inkscape 9.9"));
  });
  auto e = env();
  e.runner = runner;
  LinuxDetect hints;
  hints.bin_names = {"inkscape"};
  EXPECT_EQ(hits(detect_linux(e, program("inkscape", hints))),
            (std::vector<Hit>{{"/usr/bin/inkscape", std::nullopt, InstallSource::System, true}}));
  EXPECT_TRUE(runner->calls().empty());
}

TEST_F(LinuxTree, ReadsFlatpakAndSnapLists) {
  // Columns are separated by tabs. The third line has an empty version column, which must give no
  // version rather than shift the next column into its place.
  tool("/usr/bin/flatpak",
       "org.kde.krita\t5.2.2\tsystem\norg.kde.krita\t5.2.2\tuser\norg.blender.Blender\t\tsystem\n"
       "org.kde.kdenlive\t24.08.1\tsystem\n");
  tool("/usr/bin/snap",
       "Name      Version        Rev    Tracking       Publisher           Notes\n"
       "blender   4.2.1          5240   4.2lts/stable  blenderfoundation*  classic\n"
       "core22    20240823       1612   latest/stable  canonical*          base\n"
       "krita     5.2.2          94     latest/stable  kritaorg*           -\n");
  LinuxDetect krita;
  krita.flatpak_ids = {"org.kde.krita"};
  // "Name" is the first word of the table's header, so a header read as data would show up as an
  // extra hit.
  krita.snap_names = {"krita", "Name"};
  // The system and the user installation give two equal hits; merging them is left to
  // clean_findings. A flatpak hit carries its application id, a snap hit the path /snap/bin plus
  // the name.
  EXPECT_EQ(hits(detect_linux(env(), program("krita", krita))),
            (std::vector<Hit>{{"org.kde.krita", "5.2.2", InstallSource::Flatpak, false},
                              {"org.kde.krita", "5.2.2", InstallSource::Flatpak, false},
                              {"/snap/bin/krita", "5.2.2", InstallSource::Snap, true}}));
  LinuxDetect blender;
  blender.flatpak_ids = {"org.blender.Blender"};
  blender.snap_names = {"blender"};
  EXPECT_EQ(hits(detect_linux(env(), program("blender", blender))),
            (std::vector<Hit>{{"org.blender.Blender", std::nullopt, InstallSource::Flatpak, false},
                              {"/snap/bin/blender", "4.2.1", InstallSource::Snap, true}}));
}

TEST_F(LinuxTree, AFailingFlatpakLeavesTheOtherStrategies) {
  // The list is well formed, but exit code 1 discards it, and the search by program name goes on
  // regardless.
  tool("/usr/bin/flatpak", "org.kde.krita\t5.2.2\tsystem\n", 1);
  tool("/usr/bin/krita", "");
  LinuxDetect hints;
  hints.flatpak_ids = {"org.kde.krita"};
  hints.bin_names = {"krita"};
  EXPECT_EQ(hits(detect_linux(env(), program("krita", hints))),
            (std::vector<Hit>{{"/usr/bin/krita", std::nullopt, InstallSource::System, true}}));
}

TEST_F(LinuxTree, FindsAppImagesInTheHomeApplicationsFolder) {
  write("/home/anna/Applications/krita-5.2.2-x86_64.AppImage", "");
  // The capital K does not fit the pattern, and the next file lies in a subfolder, which is not
  // searched.
  write("/home/anna/Applications/Krita-5.1.0-x86_64.AppImage", "");
  write("/home/anna/Applications/old/krita-4.0.0.AppImage", "");
  LinuxDetect hints;
  // The first pattern has an unclosed bracket. It must be skipped without costing the second one
  // its match.
  hints.app_image_globs = {"krita-[.AppImage", "krita-*.AppImage"};
  EXPECT_EQ(hits(detect_linux(env(), program("krita", hints))),
            (std::vector<Hit>{{"/home/anna/Applications/krita-5.2.2-x86_64.AppImage", "5.2.2", InstallSource::System,
                               true}}));
  auto e = env();
  // Without a home folder there is no Applications folder to look in, so the same hints find
  // nothing.
  e.system_dirs.home.reset();
  EXPECT_TRUE(detect_linux(e, program("krita", hints)).empty());
}

TEST_F(LinuxTree, ReadsTheFirstExecLineOfDesktopEntries) {
  // TryExec names krita in each entry, so the cases that expect no hit also show that this key is
  // not taken for Exec.
  const std::string entry_head = "[Desktop Entry]\nType=Application\nName=Krita\nTryExec=krita\n";
  struct Case {
    const char* what;
    std::string file;
    std::string content;
    std::vector<Hit> want;
  };
  // The command is the first word of the first Exec line, after env and its assignments, and a
  // bare name is looked up on the search path. A later action's Exec does not count, nor does a
  // program name behind a field code. In the flatpak case the command is flatpak itself, so
  // --command=krita gives no hit. Only files ending in .desktop are read.
  const std::vector<Case> cases = {
      {"Debian's entry", "/usr/share/applications/org.kde.krita.desktop", entry_head + "Exec=krita %F\n",
       {{"/usr/bin/krita", std::nullopt, InstallSource::System, true}}},
      {"env with assignments", "/usr/share/applications/krita-env.desktop",
       entry_head + "  Exec=env FOO=1 BAR=2 krita %F\n", {{"/usr/bin/krita", std::nullopt, InstallSource::System, true}}},
      {"quoted absolute path", "/usr/local/share/applications/krita-opt.desktop",
       entry_head + "Exec=\"/opt/Krita/krita\" %U\n", {{"/opt/Krita/krita", std::nullopt, InstallSource::System, true}}},
      {"user entry under XDG data", "/home/anna/.local/share/applications/k.desktop", entry_head + "Exec=krita\n",
       {{"/usr/bin/krita", std::nullopt, InstallSource::System, true}}},
      {"first Exec names another program", "/usr/share/applications/other.desktop",
       entry_head + "Exec=inkscape %F\n[Desktop Action New]\nExec=krita --new\n", {}},
      {"a backup is not read", "/usr/share/applications/krita.desktop.bak", entry_head + "Exec=krita\n", {}},
      {"field code only", "/usr/share/applications/code.desktop", entry_head + "Exec=%F krita\n", {}},
      {"missing absolute target", "/usr/share/applications/gone.desktop", entry_head + "Exec=/opt/gone/krita\n", {}},
      {"flatpak export", "/usr/share/applications/org.kde.krita.flatpak.desktop",
       entry_head + "Exec=/usr/bin/flatpak run --branch=stable --command=krita org.kde.krita @@ %F @@\n", {}},
  };
  LinuxDetect hints;
  hints.bin_names = {"krita"};
  for (const auto& c : cases) {
    // Each case gets its own tree, so one case's entry cannot produce a hit in the next.
    fresh();
    tool("/usr/bin/krita", "");
    // Present in each tree, as is inkscape, so a refused entry that names it is not refused merely
    // for a missing file.
    write("/opt/Krita/krita", "", true);
    write("/usr/bin/inkscape", "", true);
    write(c.file, c.content);
    auto found = detect_linux(env(), program("krita", hints));
    // The PATH strategy finds /usr/bin/krita every time; the entry's hit follows.
    ASSERT_GE(found.size(), 1u) << c.what;
    // Removes the search path's own hit. A /usr/bin/krita that remains is therefore a second one,
    // which came from the entry.
    found.erase(found.begin());
    EXPECT_EQ(hits(found), c.want) << c.what;
  }
}

TEST_F(LinuxTree, AProgramWithoutLinuxHintsFindsNothing) {
  tool("/usr/bin/krita", "");
  // The program is on the search path, but a spec without Linux hints gives detection no name to
  // look for.
  ProgramSpec p;
  p.id = "krita";
  EXPECT_TRUE(detect_linux(env(), p).empty());
  // The lookup itself takes a bare name and needs no hints; a name found in none of the folders
  // gives an empty result.
  auto found = find_on_path(env(), "krita");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "/usr/bin/krita");
  EXPECT_FALSE(find_on_path(env(), "gimp"));
}

}  // namespace
}  // namespace veltro
