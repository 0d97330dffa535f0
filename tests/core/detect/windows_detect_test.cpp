/*
 * Runs the Windows detection on an in-memory file system and hand-made uninstall entries. env_with
 * combines both with two program roots, program_with wraps the hints in a spec, and found()
 * reduces the hits of detect_windows to the fields the tests compare. Uninstall entries, known
 * paths and Steam libraries are covered in turn, each test filling in just the hints its source
 * needs, so that a hit can be traced to that source. The folder search they rely on is tested by
 * itself at the end.
 */
#include <gtest/gtest.h>

#include "detect/strategies.hpp"
#include "detect_fakes.hpp"

namespace veltro {
namespace {

using test::MemoryFs;

// The name stays "Blender" whatever the id, so the Krita case also shows that matching follows the
// prefixes in the hints and not the program's name.
ProgramSpec program_with(WindowsDetect hints, std::string id = "blender") {
  ProgramSpec p;
  p.id = std::move(id);
  p.name = "Blender";
  p.detect.windows = std::move(hints);
  return p;
}

WindowsDetect blender_hints() {
  WindowsDetect w;
  w.uninstall_display_name_prefixes = {"Blender"};
  w.exe_names = {"blender.exe"};
  return w;
}

// The defaulted equality lets whole vectors be compared at once, which makes the order and the
// number of hits part of every such check.
struct Found {
  std::string location;
  std::optional<std::string> version;
  InstallSource kind;
  bool operator==(const Found&) const = default;
};

std::vector<Found> found(const std::vector<DetectedInstallation>& hits) {
  std::vector<Found> out;
  for (const auto& h : hits) {
    // A hit that is not a path is reported but still copied, so the comparison that follows shows
    // the complete list.
    EXPECT_TRUE(h.location_is_path);
    out.push_back(Found{h.location, h.version, h.kind});
  }
  return out;
}

// The order of the two roots matters: known paths are expanded root by root, so hits below
// "Program Files (x86)" are expected last.
DetectEnv env_with(std::shared_ptr<MemoryFs> fs, std::vector<UninstallEntry> entries = {}) {
  auto env = test::memory_env(Os::Windows, std::move(fs), test::no_programs(), std::move(entries));
  env.system_dirs.program_files = {"C:\\Program Files", "C:\\Program Files (x86)"};
  return env;
}

TEST(WindowsUninstall, FindsTheExecutableInTheEntrysFolders) {
  auto fs = std::make_shared<MemoryFs>(PathFlavour::Windows);
  fs->file("C:\\Program Files\\Blender Foundation\\Blender 4.2\\blender.exe");
  fs->file("C:\\Apps\\Krita\\bin\\krita.exe");
  // Exists without an executable, so that a search here fails and has to go on to the icon's
  // folder.
  fs->dir("C:\\Empty");
  fs->file("C:\\Icons\\blender.exe");

  struct Case {
    const char* what;
    UninstallEntry entry;
    std::vector<Found> want;
  };
  const std::string blender = "C:\\Program Files\\Blender Foundation\\Blender 4.2\\blender.exe";
  // A display version wins even when it is empty; only a missing one is replaced from the folder
  // name, where "Blender 4.2" gives "4.2" and "Icons" gives nothing. Quotes, surrounding blanks, a
  // trailing backslash and the ",0" after an icon must not get in the way of finding the folder.
  const Case cases[] = {
      {"quoted location with version",
       {"Blender 4.2", "4.2.1", "\"C:\\Program Files\\Blender Foundation\\Blender 4.2\\\"", std::nullopt},
       {{blender, "4.2.1", InstallSource::System}}},
      {"no display version: from the folder name",
       {"Blender 4.2", std::nullopt, "C:\\Program Files\\Blender Foundation\\Blender 4.2", std::nullopt},
       {{blender, "4.2", InstallSource::System}}},
      {"empty display version is kept",
       {"Blender 4.2", "", "C:\\Program Files\\Blender Foundation\\Blender 4.2", std::nullopt},
       {{blender, "", InstallSource::System}}},
      {"location without the executable, the icon folder has it",
       {"Blender", std::nullopt, "C:\\Empty", " \"C:\\Icons\\blender.exe\" ,0"},
       {{"C:\\Icons\\blender.exe", std::nullopt, InstallSource::System}}},
      {"prefix is case-sensitive",
       {"blender 4.2", "4.2", "C:\\Program Files\\Blender Foundation\\Blender 4.2", std::nullopt},
       {}},
  };
  for (const auto& c : cases) {
    // Each case gets an environment holding its own entry alone, so one entry cannot supply the
    // hit another one lacks.
    auto env = env_with(fs, {c.entry});
    EXPECT_EQ(found(detect_windows(env, program_with(blender_hints()))), c.want) << c.what;
  }

  // Without a location, the icon before its ",0" names the folder searched.
  WindowsDetect krita;
  krita.uninstall_display_name_prefixes = {"Krita"};
  krita.exe_names = {"krita.exe"};
  // The "5.2.2" in the display name is not used as a version: with no display version and a folder
  // called "bin", the hit has none.
  auto env = env_with(fs, {{"Krita (x64) 5.2.2", std::nullopt, std::nullopt, "C:\\Apps\\Krita\\bin\\krita.exe,0"}});
  EXPECT_EQ(found(detect_windows(env, program_with(krita, "krita"))),
            (std::vector<Found>{{"C:\\Apps\\Krita\\bin\\krita.exe", std::nullopt, InstallSource::System}}));

  WindowsDetect empty_prefix = blender_hints();
  // Every string starts with the empty string, so taken literally this prefix would claim every
  // installed program. It has to match nothing, even though the entry's folder does hold the
  // executable.
  empty_prefix.uninstall_display_name_prefixes = {""};
  env = env_with(fs, {{"Blender 4.2", "4.2", "C:\\Program Files\\Blender Foundation\\Blender 4.2", std::nullopt}});
  EXPECT_TRUE(detect_windows(env, program_with(empty_prefix)).empty());
}

TEST(WindowsKnownPaths, ExpandsPlaceholdersAndGlobs) {
  auto fs = std::make_shared<MemoryFs>(PathFlavour::Windows);
  fs->file("C:\\Program Files\\Blender Foundation\\Blender 4.2\\blender.exe");
  fs->file("C:\\Program Files\\Blender Foundation\\Blender 3.6\\blender.exe");
  fs->dir("C:\\Program Files\\Blender Foundation\\Blender 5.0");  // no executable
  fs->file("C:\\Program Files (x86)\\Blender Foundation\\Blender 2.9\\blender.exe");
  fs->file("C:\\Users\\a\\AppData\\Local\\Programs\\Krita\\krita.exe");
  auto env = env_with(fs);

  // Matches are sorted within each root, 3.6 before 4.2 although 4.2 was added first. The 5.0
  // folder fits the wildcard but drops out, as the path below it does not exist.
  EXPECT_EQ(expand_known_path(env, "{ProgramFiles}\\Blender Foundation\\Blender *\\blender.exe"),
            (std::vector<std::string>{"C:\\Program Files\\Blender Foundation\\Blender 3.6\\blender.exe",
                                      "C:\\Program Files\\Blender Foundation\\Blender 4.2\\blender.exe",
                                      "C:\\Program Files (x86)\\Blender Foundation\\Blender 2.9\\blender.exe"}));
  // A placeholder without a value gives no paths at all; the same pattern finds the file once the
  // folder is set below.
  EXPECT_TRUE(expand_known_path(env, "{LocalAppData}\\Programs\\Krita\\krita.exe").empty());
  env.system_dirs.local_appdata = "C:\\Users\\a\\AppData\\Local";
  EXPECT_EQ(expand_known_path(env, "{LocalAppData}\\Programs\\Krita\\krita.exe"),
            (std::vector<std::string>{"C:\\Users\\a\\AppData\\Local\\Programs\\Krita\\krita.exe"}));
  // The '[' is never closed, which makes the glob invalid: the result is an empty list, not an
  // error or a literal match.
  EXPECT_TRUE(expand_known_path(env, "{ProgramFiles}\\Blender Foundation\\Blender [*\\blender.exe").empty());

  WindowsDetect hints;
  hints.exe_names = {"blender.exe"};
  hints.known_paths = {"{ProgramFiles}\\Blender Foundation\\Blender *\\blender.exe"};
  auto hits = found(detect_windows(env, program_with(hints)));
  // Must stop the test on failure, since the lines below index into the vector.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].version, "3.6");
  EXPECT_EQ(hits[1].version, "4.2");
}

TEST(WindowsSteam, ReadsLibrariesAndManifests) {
  // The raw string keeps the doubled backslashes of the VDF text; vdf_values has to turn each pair
  // into one, as the expected paths show.
  const std::string library_list = R"("libraryfolders"
{
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
	}
	"1"
	{
		"path"		"D:\\SteamLibrary"
	}
}
)";
  // Written with CRLF line ends, unlike the library list, so both kinds go through the same
  // reader.
  const std::string manifest = "\"AppState\"\r\n{\r\n\t\"appid\"\t\t\"365670\"\r\n\t\"installdir\"\t\t\"Blender\"\r\n}\r\n";
  auto fs = std::make_shared<MemoryFs>(PathFlavour::Windows);
  fs->file("C:\\Program Files (x86)\\Steam\\steamapps\\libraryfolders.vdf", library_list);
  fs->file("C:\\Program Files (x86)\\Steam\\steamapps\\appmanifest_365670.acf", manifest);
  fs->file("C:\\Program Files (x86)\\Steam\\steamapps\\common\\Blender\\blender.exe");
  fs->file("D:\\SteamLibrary\\steamapps\\appmanifest_365670.acf", manifest);
  fs->file("D:\\SteamLibrary\\steamapps\\common\\Blender\\blender.exe");
  auto env = env_with(fs);

  EXPECT_EQ(vdf_values(library_list, "path"),
            (std::vector<std::string>{"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}));
  EXPECT_EQ(vdf_values(manifest, "installdir"), (std::vector<std::string>{"Blender"}));

  WindowsDetect hints;
  hints.exe_names = {"blender.exe"};
  // The id picks appmanifest_365670.acf in each library, and that manifest's installdir names the
  // folder below steamapps\common to search.
  hints.steam_app_id = 365670;
  // The default folder comes both from the list and as the root's own Steam
  // folder: its executable counts once.
  EXPECT_EQ(found(detect_windows(env, program_with(hints))),
            (std::vector<Found>{
                {"C:\\Program Files (x86)\\Steam\\steamapps\\common\\Blender\\blender.exe", std::nullopt, InstallSource::Steam},
                {"D:\\SteamLibrary\\steamapps\\common\\Blender\\blender.exe", std::nullopt, InstallSource::Steam}}));

  // The Steam root is looked for below the program folders. Without them the library list is never
  // read, so the copy on D: stays unfound too, though its files are still there.
  env.system_dirs.program_files.clear();
  EXPECT_TRUE(detect_windows(env, program_with(hints)).empty());
}

TEST(WindowsDetect, FindExeInDirTriesBinAfterTheFolder) {
  auto fs = std::make_shared<MemoryFs>(PathFlavour::Windows);
  fs->file("C:\\K\\bin\\krita.exe");
  fs->file("C:\\K\\kritarunner.exe");
  auto env = env_with(fs);
  // All names are tried in the folder itself before "bin" is searched, so the second name wins
  // here over the first one's match in "bin". The order of names counts only within one folder.
  EXPECT_EQ(find_exe_in_dir(env, "C:\\K", {"krita.exe", "kritarunner.exe"}), "C:\\K\\kritarunner.exe");
  EXPECT_EQ(find_exe_in_dir(env, "C:\\K", {"krita.exe"}), "C:\\K\\bin\\krita.exe");
  EXPECT_EQ(find_exe_in_dir(env, "C:\\K", {}), std::nullopt);
}

}  // namespace
}  // namespace veltro
