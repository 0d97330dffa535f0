/*
 * Checks how raw findings turn into installation views: cleaning the list, building ids and
 * problems, reading bundle metadata, accepting a path the user chose, and the complete run over a
 * catalogue. The detector tests share the rules from blender_spec and place files, with property
 * lists where needed, in a MemoryFs wrapped by memory_env. Files, program runs and uninstall
 * entries therefore come from the test itself. Results are compared in order, since the order of
 * the list is part of what is promised.
 */
#include <plist/plist.h>

#include <gtest/gtest.h>

#include "detect/driver.hpp"
#include "detect/strategies.hpp"
#include "detect_fakes.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

using test::MemoryFs;

// Builds a finding for one fixed program id. The defaults describe a plain system path with a
// known version, so each test spells out only what differs.
DetectedInstallation finding(std::string location, InstallSource kind = InstallSource::System,
                             std::optional<std::string> version = "1.0", bool is_path = true) {
  return DetectedInstallation{"blender", std::move(location), std::move(version), is_path, kind};
}

// Reduces each finding to its kind and location, which lets one comparison cover spelling, order
// and duplicates.
std::vector<std::string> locations(const std::vector<DetectedInstallation>& found) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(std::string(install_source_json(f.kind)) + " " + f.location);
  return out;
}

TEST(CleanFindings, NormalisesExcludesDeduplicatesAndSorts) {
  // Nine findings, of which five remain: one repeats a path in other case, two lie in or are the
  // managed folder, and one repeats an application id.
  const std::vector<DetectedInstallation> found = {
      finding("C:/Apps/Blender 4.2//blender.exe\\"),
      finding("C:\\Apps\\BLENDER 4.2\\blender.exe"),  // same path in other case: the first wins
      finding("C:\\Apps\\Blender\\blender.exe"),      // inside a managed folder
      finding("C:\\Apps\\Blender\\"),                 // the managed folder itself
      finding("D:\\x\\blender.exe", InstallSource::Steam),
      finding("C:\\Apps\\Blender 4.2\\blender.exe", InstallSource::Steam),
      finding("org.blender.Blender", InstallSource::Flatpak, std::nullopt, false),
      finding("org.blender.Blender", InstallSource::Flatpak, std::nullopt, false),
      finding("C:\\Apps\\a\\blender.exe"),
  };
  // The kind belongs to the key, so the same executable stays once as system and once as steam.
  // The first entry is also rewritten with single backslashes and no trailing one. "Blender 4.2"
  // survives the exclusion of "Blender" because folders are compared by whole components. System
  // entries come first, then flatpak, then steam, each sorted by location.
  EXPECT_EQ(locations(clean_findings(found, {"C:\\Apps\\Blender"}, PathFlavour::Windows)),
            (std::vector<std::string>{"system C:\\Apps\\Blender 4.2\\blender.exe", "system C:\\Apps\\a\\blender.exe",
                                      "flatpak org.blender.Blender", "steam C:\\Apps\\Blender 4.2\\blender.exe",
                                      "steam D:\\x\\blender.exe"}));

  // Unicode case folding for the key; upper case sorts before lower case.
  const std::vector<DetectedInstallation> posix = {finding("/opt/ÄPP/b"), finding("/opt/äpp/b"), finding("/opt/B")};
  // Both spellings of the accented folder fold to one key and the first is kept as written. /opt/B
  // leads because the byte of B is lower than the first UTF-8 byte of Ä.
  EXPECT_EQ(locations(clean_findings(posix, {}, PathFlavour::Posix)),
            (std::vector<std::string>{"system /opt/B", "system /opt/ÄPP/b"}));
}

TEST(ViewFromDetected, BuildsIdsProblemsAndDisplayPaths) {
  const std::optional<std::filesystem::path> home = std::filesystem::path("/home/anna");
  auto system = view_from_detected(finding("/home/anna/Applications/krita.AppImage", InstallSource::System, std::nullopt),
                                   home, PathFlavour::Posix);
  // The id hashes the full path, while the location shown is shortened to ~. Hashing the short
  // form would change the ids.
  EXPECT_EQ(system.id, "system:blender:" + short_hash("/home/anna/Applications/krita.AppImage"));
  EXPECT_EQ(system.location, "~/Applications/krita.AppImage");
  EXPECT_TRUE(system.launchable);
  EXPECT_FALSE(system.managed_by_veltro);
  // An unknown version is reported as a problem but does not stop the installation from being
  // launchable.
  EXPECT_EQ(system.problems, (std::vector<InstallationProblem>{{InstallationProblem::VersionUnknown{}}}));

  auto flatpak = view_from_detected(finding("org.blender.Blender", InstallSource::Flatpak, "4.2", false), home,
                                    PathFlavour::Posix);
  // An application id identifies the installation by itself, so neither the program id nor a hash
  // goes in, and the location is shown unshortened.
  EXPECT_EQ(flatpak.id, "flatpak:org.blender.Blender");
  EXPECT_EQ(flatpak.location, "org.blender.Blender");
  EXPECT_TRUE(flatpak.problems.empty());

  auto snap = view_from_detected(finding("/snap/bin/blender", InstallSource::Snap, "4.2"), home, PathFlavour::Posix);
  // The version is known here, so the one problem comes from the kind of installation alone.
  EXPECT_EQ(snap.problems, (std::vector<InstallationProblem>{
                               {InstallationProblem::SetupNotSupported{SetupUnsupportedReason::InstallKind}}}));
  auto manual = view_from_detected(finding("/opt/b/blender", InstallSource::Manual, "4.2"), home, PathFlavour::Posix);
  // Has the shape of a system id, but the kind in front keeps the two apart for the same path.
  EXPECT_EQ(manual.id, "manual:blender:" + short_hash("/opt/b/blender"));
  EXPECT_EQ(installation_view_json(manual).find("\"kind\":\"manual\""), installation_view_json(manual).find("\"kind\""));
}

// An empty argument leaves its key out, which is how a bundle without a short version is made. The
// values are inserted unescaped, so they must not contain characters such as & or <.
std::string xml_plist(const std::string& id, const std::string& short_version, const std::string& version) {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)";
  if (!id.empty()) out += "<key>CFBundleIdentifier</key><string>" + id + "</string>";
  if (!short_version.empty()) out += "<key>CFBundleShortVersionString</key><string>" + short_version + "</string>";
  if (!version.empty()) out += "<key>CFBundleVersion</key><string>" + version + "</string>";
  return out + "</dict></plist>";
}

std::string binary_plist(const std::string& id, const std::string& version) {
  plist_t dict = plist_new_dict();
  // The dictionary takes ownership of the string nodes, so freeing it at the end frees them too.
  plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(id.c_str()));
  plist_dict_set_item(dict, "CFBundleVersion", plist_new_string(version.c_str()));
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(dict, &bytes, &length);
  // Copies by length, because a binary list contains zero bytes that would cut a C string short.
  // The library's buffer can be released only after this copy.
  std::string out(bytes, length);
  plist_to_bin_free(bytes);
  plist_free(dict);
  return out;
}

TEST(InfoPlist, ReadsXmlAndBinaryLists) {
  MemoryFs fs(PathFlavour::Posix);
  fs.file("/a.plist", xml_plist("org.blenderfoundation.blender", "4.2.1", "4.2.1.2024"));
  fs.file("/b.plist", xml_plist("org.krita", "", "5.2.2"));
  fs.file("/c.plist", binary_plist("org.kde.kdenlive", "24.08.1"));
  fs.file("/d.plist", "<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>");
  fs.file("/e.plist", "not a property list");
  // The short version wins over the longer build number when both are present.
  EXPECT_EQ(read_info_plist(fs, "/a.plist"), (BundleInfo{"org.blenderfoundation.blender", "4.2.1"}));
  // Without a short version, CFBundleVersion is used.
  EXPECT_EQ(read_info_plist(fs, "/b.plist"), (BundleInfo{"org.krita", "5.2.2"}));
  EXPECT_EQ(read_info_plist(fs, "/c.plist"), (BundleInfo{"org.kde.kdenlive", "24.08.1"}));
  // A valid list whose top level is an array has no keys to read, so it gives nothing, as do plain
  // text and a missing file.
  EXPECT_EQ(read_info_plist(fs, "/d.plist"), std::nullopt);
  EXPECT_EQ(read_info_plist(fs, "/e.plist"), std::nullopt);
  EXPECT_EQ(read_info_plist(fs, "/missing.plist"), std::nullopt);
}

// The rules are filled by position, so a new field in the middle of one of these structs would
// shift the values after it. The last Linux value is the version probe, switched off here.
ProgramSpec blender_spec() {
  ProgramSpec p;
  p.id = "blender";
  p.name = "Blender";
  p.detect.windows = WindowsDetect{{"Blender"}, {"blender.exe"}, {}, std::nullopt, std::nullopt};
  p.detect.macos = MacDetect{{"org.blenderfoundation.blender"}, {"Blender.app"}};
  p.detect.linux = LinuxDetect{{}, {}, {"blender"}, {"blender-*.AppImage"}, false};
  return p;
}

TEST(MacDetect, CombinesBundleFoldersAndMdfind) {
  auto fs = std::make_shared<MemoryFs>(PathFlavour::Posix);
  fs->file("/Applications/Blender.app/Contents/Info.plist", xml_plist("org.blenderfoundation.blender", "4.2.1", ""));
  fs->file("/Volumes/X/Blender 3.6.app/Contents/Info.plist", xml_plist("org.blenderfoundation.blender", "3.6.5", ""));
  fs->file("/Volumes/X/notes.txt");
  // A bundle folder with no Info.plist inside.
  fs->dir("/Volumes/X/Broken.app");
  auto runner = std::make_shared<test::ScriptedRunner>(
      [](const std::string& program, const std::vector<std::string>& args) -> tl::expected<ProcessOutput, IoError> {
        // Checked inside the script, so a changed program or query fails at the moment the
        // detector makes the call.
        EXPECT_EQ(program, "/usr/bin/mdfind");
        EXPECT_EQ(args, (std::vector<std::string>{"kMDItemCFBundleIdentifier == 'org.blenderfoundation.blender'"}));
        // Blanks and a carriage return surround the second path to show that lines are trimmed. Of
        // the five lines, the text file and the path that does not exist are dropped.
        return test::exited(0,
                            "/Applications/Blender.app\n  /Volumes/X/Blender 3.6.app \r\n/Volumes/X/notes.txt\n"
                            "/Volumes/X/Missing.app\n/Volumes/X/Broken.app\n");
      });
  auto env = test::memory_env(Os::Macos, fs, runner);
  const auto found = detect_macos(env, blender_spec());
  // The bundle in /Applications appears once in the result. The one without an Info.plist is still
  // reported, only without a version.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].location, "/Applications/Blender.app");
  EXPECT_EQ(found[0].version, "4.2.1");
  EXPECT_EQ(found[1].location, "/Volumes/X/Blender 3.6.app");
  EXPECT_EQ(found[1].version, "3.6.5");
  EXPECT_EQ(found[2].location, "/Volumes/X/Broken.app");
  EXPECT_EQ(found[2].version, std::nullopt);
}

TEST(DetectChosenPath, RecognisesByTheRulesOfTheRunningSystem) {
  auto win_fs = std::make_shared<MemoryFs>(PathFlavour::Windows);
  // Differs from the rule blender.exe in case only, which must not matter on Windows.
  win_fs->file("D:\\Tools\\Blender 4.1\\BLENDER.EXE");
  win_fs->file("D:\\Tools\\Blender 4.1\\krita.exe");
  auto win = test::memory_env(Os::Windows, win_fs);
  auto view = detect_chosen_path(win, blender_spec(), "D:\\Tools\\Blender 4.1\\BLENDER.EXE");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->kind, InstallSource::Manual);
  // The file is empty and its name has no digits; 4.1 comes from the name of the folder around it.
  EXPECT_EQ(view->version, "4.1");
  EXPECT_EQ(view->id, "manual:blender:" + short_hash("D:\\Tools\\Blender 4.1\\BLENDER.EXE"));

  auto mac_fs = std::make_shared<MemoryFs>(PathFlavour::Posix);
  // An empty bundle folder: with no identifier to read, only its name, in other case, can match
  // the rule.
  mac_fs->dir("/Users/a/Krita.APP");
  // The reverse case: the name is not in the rules, so the bundle identifier has to decide.
  mac_fs->file("/Users/a/Mein Blender.app/Contents/Info.plist", xml_plist("org.blenderfoundation.blender", "4.2", ""));
  auto mac = test::memory_env(Os::Macos, mac_fs);
  ProgramSpec krita;
  krita.id = "krita";
  krita.name = "Krita";
  krita.detect.macos = MacDetect{{"org.krita"}, {"krita.app"}};
  EXPECT_TRUE(detect_chosen_path(mac, krita, "/Users/a/Krita.APP"));
  auto by_id = detect_chosen_path(mac, blender_spec(), "/Users/a/Mein Blender.app");
  ASSERT_TRUE(by_id);
  EXPECT_EQ(by_id->version, "4.2");

  auto linux_fs = std::make_shared<MemoryFs>(PathFlavour::Posix);
  linux_fs->file("/home/a/blender-4.2.3-linux-x64.AppImage");
  linux_fs->file("/opt/blender/Blender");
  auto lin = test::memory_env(Os::Linux, linux_fs);
  auto image = detect_chosen_path(lin, blender_spec(), "/home/a/blender-4.2.3-linux-x64.AppImage");
  ASSERT_TRUE(image);
  // Read from the file name, which the AppImage pattern also had to match.
  EXPECT_EQ(image->version, "4.2.3");
  EXPECT_TRUE(detect_chosen_path(lin, blender_spec(), "/opt/blender/Blender"));

  struct Refused {
    const DetectEnv* env;
    const char* path;
  };
  // Refused in turn: an existing file with another program's name, a fitting name that is not in
  // the tree, an image that fits no pattern, and the bare root.
  for (const auto& r : {Refused{&win, "D:\\Tools\\Blender 4.1\\krita.exe"}, Refused{&win, "D:\\Tools\\blender.exe"},
                        Refused{&lin, "/home/a/other.AppImage"}, Refused{&lin, "/"}}) {
    auto refused = detect_chosen_path(*r.env, blender_spec(), r.path);
    ASSERT_FALSE(refused) << r.path;
    // The message carries the program's display name and the path exactly as it was given.
    EXPECT_EQ(core_error_text(refused.error()), std::string("keine Blender-Installation erkannt in ") + r.path);
  }
  // The same path was accepted above with rules; a program without rules recognises nothing.
  ProgramSpec no_rules;
  no_rules.name = "Affinity";
  EXPECT_FALSE(detect_chosen_path(lin, no_rules, "/opt/blender/Blender"));
}

TEST(DetectInstallations, AppendsManualInstallationsRecognisedAgain) {
  auto fs = std::make_shared<MemoryFs>(PathFlavour::Posix);
  fs->file("/usr/bin/blender");
  fs->file("/opt/veltro/blender-4.2/blender");
  fs->file("/mnt/b/blender");
  // Our own installation, found through a desktop entry, is left out.
  fs->file("/usr/share/applications/veltro-blender.desktop", "[Desktop Entry]\nExec=/opt/veltro/blender-4.2/blender %f\n");
  auto env = test::memory_env(Os::Linux, fs);
  // The search path is set by hand, since memory_env leaves it alone. It makes /usr/bin/blender
  // the one hit that is not manual.
  env.path_dirs = {"/usr/bin"};
  Catalog catalog;
  catalog.programs.push_back(blender_spec());
  // Has no rules and no stored entry, so it must add nothing to the views.
  ProgramSpec other;
  other.id = "gimp";
  catalog.programs.push_back(other);
  // One path that exists, one that is gone, and one whose program is not in the catalogue. The
  // last is dropped although its file exists.
  const std::vector<StoredManual> manuals = {
      {"manual:blender:aaa", "blender", "/mnt/b/blender"},
      {"manual:blender:bbb", "blender", "/mnt/gone/blender"},
      {"manual:paint:ccc", "paint", "/mnt/b/blender"},
  };
  const auto views = detect_installations(env, catalog, {"/opt/veltro/blender-4.2"}, manuals);
  // Detected installations come first, then the manual ones in their stored order.
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].location, "/usr/bin/blender");
  // The stored id is kept rather than computed anew from the path, so references to it stay valid.
  EXPECT_EQ(views[1].id, "manual:blender:aaa");
  EXPECT_EQ(views[1].kind, InstallSource::Manual);
  EXPECT_TRUE(views[1].launchable);
  EXPECT_EQ(views[2].id, "manual:blender:bbb");
  // A manual entry whose file has vanished stays in the list, marked as missing and not
  // launchable, instead of silently disappearing.
  EXPECT_FALSE(views[2].launchable);
  EXPECT_EQ(views[2].version, std::nullopt);
  EXPECT_EQ(views[2].problems, (std::vector<InstallationProblem>{{InstallationProblem::ExecutableMissing{}}}));
}

}  // namespace
}  // namespace veltro
