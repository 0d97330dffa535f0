/*
 * Checks how locate_launcher finds the program to start in an unpacked staging folder, and which
 * text its error carries when it finds none. The tests are mostly tables: run() gives each row a
 * fresh temporary folder, fills it through make() and compares the launcher or the error with the
 * one expected, so rows don't affect each other. Small helpers build the folder entries and
 * artifacts for the rows. The tables follow the artifact kinds: archives and installers with a
 * path and pattern, disk images with a bundle, and AppImages. A last test makes sure that the
 * search leaves the folder as it was.
 */
#include "install/content_check.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// One entry of a staging folder: a file (with its relative path), a folder, or
// a link whose target is relative to the link's folder.
struct Entry {
  enum Kind { File, Folder, Link } kind;
  std::string rel;
  std::string target;  // links only
};
Entry file(std::string rel) { return {Entry::File, std::move(rel), {}}; }
Entry folder(std::string rel) { return {Entry::Folder, std::move(rel), {}}; }
Entry link(std::string rel, std::string target) { return {Entry::Link, std::move(rel), std::move(target)}; }

// Creates the staging folder even for an empty list, as some rows need a folder with nothing in
// it. Parent folders are made for each entry, so rows name just the files they care about.
void make(const fs::path& staging, const std::vector<Entry>& entries) {
  fs::create_directories(staging);
  for (const auto& e : entries) {
    const fs::path path = staging / e.rel;
    fs::create_directories(path.parent_path());
    switch (e.kind) {
      case Entry::File: std::ofstream(path) << "x"; break;
      case Entry::Folder: fs::create_directories(path); break;
      // The target is stored as written and needn't exist, which is how the dangling link comes
      // about. It is resolved from the link's folder: bin/app with ../lib/app-real leads to
      // lib/app-real.
      case Entry::Link: fs::create_symlink(e.target, path); break;
    }
  }
}

// Sets kind, launcher path and pattern and leaves the other fields at their defaults. Without a
// pattern there is nothing to search for once the named path fails.
ArtifactSpec artifact(ArtifactKind kind, std::string exe, std::optional<std::string> glob = std::nullopt) {
  ArtifactSpec a;
  a.kind = kind;
  a.launch.exe = std::move(exe);
  a.launch.exe_glob = std::move(glob);
  return a;
}

// An empty app stands for a catalog entry without a bundle name, which is an error of its own.
ArtifactSpec dmg(std::optional<std::string> app, std::string exe) {
  ArtifactSpec a = artifact(ArtifactKind::Dmg, std::move(exe));
  a.mac_app_name = std::move(app);
  return a;
}

// The launcher path is filled with a word no row expects, so using it in place of the file name
// would show up in the result.
ArtifactSpec app_image(std::string file_name) {
  ArtifactSpec a = artifact(ArtifactKind::AppImage, "unbenutzt");
  a.file_name = std::move(file_name);
  return a;
}

StoredLauncher exe(std::string rel) { return StoredLauncher{StoredLauncher::Exe{std::move(rel)}}; }

// The launcher, or the text VerificationFailed carries.
using Outcome = std::variant<StoredLauncher, std::string>;

// The type held in want decides what the row expects: a launcher means success, a string means
// failure with exactly that text.
struct Case {
  std::string name;
  ArtifactSpec artifact;
  std::vector<Entry> entries;
  Outcome want;
};

// The assertions return from this function, so a row that fails one of them ends its table and
// later rows don't run. The name is printed with each check, to tell which row it was.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path staging = dir.path() / "staging";
    make(staging, c.entries);
    auto got = locate_launcher(staging, c.artifact);
    if (const auto* launcher = std::get_if<StoredLauncher>(&c.want)) {
      ASSERT_TRUE(got) << c.name << ": " << install_error_text(got.error());
      EXPECT_EQ(*got, *launcher) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      // Compares the complete error, so both its kind and its wording are fixed by the tables.
      EXPECT_EQ(got.error(), (InstallError{InstallError::VerificationFailed{std::get<std::string>(c.want)}}))
          << c.name << ": " << install_error_text(got.error());
    }
  }
}

// The named path is tried first and wins if it is a file, also through a link. Otherwise the
// pattern is matched against the relative paths of the files, and of several matches the first in
// byte order is taken: a/app.exe before b/app.exe and c/d/app.exe. If that finds nothing either,
// the error names the launcher path and not the pattern.
TEST(ContentCheck, ArchivesAndInstallersFindTheNamedLauncherOrSearchThePattern) {
  // Byte order puts App.exe before app.exe (0x41 before 0x61) and a path before any longer one
  // that starts with it. A star also matches slashes, so "*.exe" finds bin/app.exe, while
  // "app.exe" without a star doesn't. A launcher path that leaves the folder is refused before any
  // search: "../app.exe" fails although "*.exe" would match the file present.
  run({
      {"named launcher wins over the pattern",
       artifact(ArtifactKind::Zip, "bin/app.exe", "*.exe"),
       {file("bin/app.exe"), file("a/other.exe")},
       exe("bin/app.exe")},
      {"named launcher kept as written",
       artifact(ArtifactKind::TarXz, "Inkscape/bin/inkscape"),
       {file("Inkscape/bin/inkscape")},
       exe("Inkscape/bin/inkscape")},
      {"a link to a file counts as the named launcher",
       artifact(ArtifactKind::TarGz, "bin/app"),
       {file("lib/app-real"), link("bin/app", "../lib/app-real")},
       exe("bin/app")},
      {"a dangling link does not",
       artifact(ArtifactKind::TarGz, "bin/app"),
       {link("bin/app", "../lib/fehlt")},
       std::string("bin/app fehlt im entpackten Ordner")},
      {"a folder is no launcher, and without a pattern the check fails",
       artifact(ArtifactKind::Zip, "bin/app.exe"),
       {folder("bin/app.exe")},
       std::string("bin/app.exe fehlt im entpackten Ordner")},
      {"a folder named like the launcher sends the search on",
       artifact(ArtifactKind::SevenZ, "bin/app.exe", "*/app.exe"),
       {folder("bin/app.exe"), file("Tool-2/app.exe")},
       exe("Tool-2/app.exe")},
      {"of several matches the first by bytes",
       artifact(ArtifactKind::Zip, "app.exe", "*/app.exe"),
       {file("b/app.exe"), file("a/app.exe"), file("c/d/app.exe")},
       exe("a/app.exe")},
      {"upper case sorts first",
       artifact(ArtifactKind::Zip, "app.exe", "a/?pp.exe"),
       {file("a/app.exe"), file("a/App.exe")},
       exe("a/App.exe")},
      {"a proper prefix sorts first",
       artifact(ArtifactKind::Zip, "app.exe", "*.exe"),
       {file("x/app.exe.exe"), file("x/app.exe")},
       exe("x/app.exe")},
      {"a star crosses folders",
       artifact(ArtifactKind::Sfx7z, "app.exe", "*.exe"),
       {file("bin/app.exe"), file("readme.txt")},
       exe("bin/app.exe")},
      {"the pattern covers the whole relative path",
       artifact(ArtifactKind::Zip, "app.exe", "app.exe"),
       {file("bin/app.exe")},
       std::string("app.exe fehlt im entpackten Ordner")},
      {"a leading double star also stands for no folder",
       artifact(ArtifactKind::ExeInstaller, "bin/app.exe", "**/app.exe"),
       {file("app.exe")},
       exe("app.exe")},
      {"matching is case-sensitive",
       artifact(ArtifactKind::Zip, "app.exe", "*/app.exe"),
       {file("bin/APP.EXE")},
       std::string("app.exe fehlt im entpackten Ordner")},
      // Followed, "aa" or "x/app.exe" would sort before "zz/app.exe".
      {"links are never chosen by the search, nor followed",
       artifact(ArtifactKind::Zip, "app.exe", "*app.exe"),
       {file("zz/app.exe"), link("aa", "zz"), link("x/app.exe", "../zz/app.exe")},
       exe("zz/app.exe")},
      {"a search without match names the launcher, not the pattern",
       artifact(ArtifactKind::Zip, "Blender/blender.exe", "blender-*/blender.exe"),
       {file("Blender/readme.txt")},
       std::string("Blender/blender.exe fehlt im entpackten Ordner")},
      {"a pattern that does not compile",
       artifact(ArtifactKind::Zip, "app.exe", "bin/[ab.exe"),
       {file("bin/a.exe")},
       std::string("ungültiges Muster `bin/[ab.exe`: [ ohne schließende ]")},
      {"a launcher path out of the folder",
       artifact(ArtifactKind::Zip, "../app.exe", "*.exe"),
       {file("app.exe")},
       std::string(rel_path_error_text(RelPathError::ParentTraversal))},
      {"an absolute launcher path",
       artifact(ArtifactKind::Zip, "/usr/bin/app"),
       {},
       std::string(rel_path_error_text(RelPathError::Absolute))},
  });
}

// The bundle must be a folder and hold a file at Contents/MacOS/ under the launcher's name. Each
// step has its own text, so a missing bundle can be told from a missing executable.
TEST(ContentCheck, DiskImagesNeedTheBundleAndItsExecutable) {
  // The launcher keeps the bundle name alone; the executable is checked but not recorded.
  const StoredLauncher mac_app{StoredLauncher::MacApp{"Krita.app"}};
  run({
      {"bundle with executable",
       dmg("Krita.app", "krita"),
       {file("Krita.app/Contents/MacOS/krita")},
       mac_app},
      {"catalog without bundle name",
       dmg(std::nullopt, "krita"),
       {},
       std::string("macAppName fehlt im Katalog")},
      {"bundle missing",
       dmg("Krita.app", "krita"),
       {file("Other.app/Contents/MacOS/krita")},
       std::string("Krita.app fehlt im dmg")},
      {"bundle is a file",
       dmg("Krita.app", "krita"),
       {file("Krita.app")},
       std::string("Krita.app fehlt im dmg")},
      {"executable missing",
       dmg("Krita.app", "krita"),
       {folder("Krita.app/Contents/MacOS")},
       std::string("Krita.app/Contents/MacOS/krita fehlt in der App")},
      {"executable is a folder",
       dmg("Krita.app", "krita"),
       {folder("Krita.app/Contents/MacOS/krita")},
       std::string("Krita.app/Contents/MacOS/krita fehlt in der App")},
      {"unsafe executable name",
       dmg("Krita.app", "../../krita"),
       {folder("Krita.app/Contents/MacOS")},
       std::string(rel_path_error_text(RelPathError::ParentTraversal))},
  });
}

// The image itself must be there as a file. An unpacked squashfs-root/AppRun is optional: it is
// recorded if it is a file, ignored if it is a folder, and doesn't make up for a missing image.
TEST(ContentCheck, AppImagesNameTheFileAndAnUnpackedStartScript) {
  const std::string name = "krita-5.2.AppImage";
  run({
      {"image alone",
       app_image(name),
       {file(name)},
       StoredLauncher{StoredLauncher::AppImage{name, std::nullopt}}},
      {"image with an unpacked tree",
       app_image(name),
       {file(name), file("squashfs-root/AppRun")},
       StoredLauncher{StoredLauncher::AppImage{name, "squashfs-root/AppRun"}}},
      {"AppRun as a folder does not count",
       app_image(name),
       {file(name), folder("squashfs-root/AppRun")},
       StoredLauncher{StoredLauncher::AppImage{name, std::nullopt}}},
      {"image missing", app_image(name), {file("squashfs-root/AppRun")}, std::string(name + " fehlt")},
      {"image is a folder", app_image(name), {folder(name)}, std::string(name + " fehlt")},
  });
}

// Compares the folder after a successful search with what was put into it.
TEST(ContentCheck, OnlyLooks) {
  test::TempDir dir;
  const fs::path staging = dir.path() / "staging";
  make(staging, {file("b/app.exe"), file("a/app.exe")});
  // No app.exe lies at the top, so this goes through the pattern search and walks the whole
  // folder.
  ASSERT_TRUE(locate_launcher(staging, artifact(ArtifactKind::Zip, "app.exe", "*/app.exe")));
  std::vector<std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(staging))
    after.push_back(e.path().lexically_relative(staging));
  // The order in which a directory iterator returns entries is unspecified, so the list is sorted
  // before it is compared.
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, (std::vector<std::string>{"a", "a/app.exe", "b", "b/app.exe"}));
}

}  // namespace
}  // namespace veltro
