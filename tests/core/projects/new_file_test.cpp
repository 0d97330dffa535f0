/*
 * Checks how new files get their names and are written into a project, how outside assets are
 * taken in, and which paths count as the project's own. The tests run against real files in a
 * temporary folder, so the results are read back from disk as well as from the returned values.
 * Most tests walk a table in which one text column holds either the expected path or the expected
 * error, with reason_of turning a failure into comparable text. Fixture tests build their folders
 * and links first, then call the function under test.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "projects/asset.hpp"
#include "projects/new_file.hpp"
#include "projects/visible_path.hpp"
#include "util/fs.hpp"

namespace veltro::projects {
namespace {

namespace fs = std::filesystem;

// The parent folders come first because an ofstream does not create them. The stream is a
// temporary, so it is flushed and closed at the end of the statement and a following check sees
// all the bytes. An existing file is truncated.
void put(const fs::path& path, std::string_view bytes = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An InvalidInput becomes "field: reason", which the tests can compare exactly. Each other kind of
// error goes through diagnostic, so the tests look into the variant or search for a part of the
// text.
std::string reason_of(const ProjectError& error) {
  const auto* input = std::get_if<InvalidInput>(&error.v);
  return input ? input->field + ": " + input->reason : diagnostic(error);
}

TEST(NewFileName, FollowsWhatTheUserTypedWithoutDoublingTheExtension) {
  struct Case {
    const char* ext;
    const char* typed;
    const char* want;  // "name.ext" or the reason
  };
  // The typed extension is cut once and without regard to case: "Plakat.png.png" loses one ".png",
  // leaving the name "Plakat.png", and gets "png" back. ".png" has nothing left after the cut and
  // takes the fallback name, while blanks alone are an error. The last Kelvin sign row has no dot,
  // so nothing is cut there.
  const Case cases[] = {
      {"..PNG", "Plakat", "Plakat.png"},
      {"png", "Plakat.PNG", "Plakat.png"},
      {"png", "Plakat.png.png", "Plakat.png.png"},
      {"mockup.json", " Shirt vorn ", "Shirt vorn.mockup.json"},
      {"png", ".png", "Unbenannt.png"},
      {"png", "a/b:c", "a-b-c.png"},
      {"png", "   ", "fileName: Der Dateiname darf nicht leer sein"},
      // Lower case shortens the Kelvin sign to one byte; the cut is by characters.
      {"kra", "Datei.\u212Ara", "Datei.kra"},
      {"kra", "\u212Ara", "\u212Ara.kra"},
      {"png", "Grün.PNG", "Grün.png"},
  };
  for (const auto& c : cases) {
    const auto got = new_file_name(c.ext, c.typed);
    EXPECT_EQ(got ? got->name + "." + got->extension : reason_of(got.error()), c.want) << c.typed;
  }
}

class NewFiles : public ::testing::Test {
 protected:
  // Must stay above project_, whose initializer calls dir_.path(); members are initialized in the
  // order of their declaration.
  test::TempDir dir_;
  // Only a path at first. Each test creates the folder itself, directly or through put.
  fs::path project_ = dir_.path() / "P";
};

TEST_F(NewFiles, AreMadeInTheirFolderAndNeverReplaceAnything) {
  fs::create_directories(project_);
  auto made = new_file_rel_path(project_, ProjectFolder::ExportPrint, "png", "Plakat", NewFileBytes{"inhalt"});
  ASSERT_TRUE(made) << reason_of(made.error());
  EXPECT_EQ(made->info.rel_path, "Export/Druck/Plakat.png");
  EXPECT_EQ(*read_file(project_ / "Export/Druck/Plakat.png"), "inhalt");

  // "Plakat.PNG" is reduced to the same Plakat.png as before, so the clash is found on the
  // finished name, not on the typed text.
  auto again = new_file_rel_path(project_, ProjectFolder::ExportPrint, "png", "Plakat.PNG", NewFileBytes{"neu"});
  ASSERT_FALSE(again);
  EXPECT_EQ(reason_of(again.error()), "fileName: Die Datei Plakat.png gibt es in diesem Projekt schon");
  EXPECT_EQ(*read_file(project_ / "Export/Druck/Plakat.png"), "inhalt");

  // A folder with the wanted name blocks it just as a file does.
  fs::create_directories(project_ / "Motive/Ordner.kra");
  auto folder = new_file_rel_path(project_, ProjectFolder::Motive, "kra", "Ordner", NewFileBytes{""});
  ASSERT_FALSE(folder);
  EXPECT_EQ(reason_of(folder.error()), "fileName: Die Datei Ordner.kra gibt es in diesem Projekt schon");

  // Appearing between the check and the write: refused by the create itself.
  put(project_ / "Motive/spaet.kra", "fremd");
  // Calling copy_file_new directly leaves out the name check of new_file_rel_path, which puts the
  // test at the moment after that check has passed.
  auto late = copy_file_new(project_ / "Motive/spaet.kra", NewFileBytes{"meins"});
  ASSERT_FALSE(late);
  EXPECT_TRUE(is_name_taken(late.error()));
  EXPECT_EQ(*read_file(project_ / "Motive/spaet.kra"), "fremd");
}

TEST_F(NewFiles, ACopyThatFailsLeavesNoFileBehind) {
  fs::create_directories(project_);
  // The source vanished: nothing is created, the folder made on the way stays.
  auto vanished = new_file_rel_path(project_, ProjectFolder::Video, "kdenlive", "Reel",
                                    NewFileCopy{dir_.path() / "fehlt.kdenlive"});
  ASSERT_FALSE(vanished);
  // The error names the source that could not be opened, not the target, so the message points at
  // the file that is gone.
  EXPECT_EQ(std::get<IoError>(vanished.error().v).path, dir_.path() / "fehlt.kdenlive");
  EXPECT_TRUE(fs::is_directory(project_ / "Video"));
  EXPECT_FALSE(fs::exists(project_ / "Video/Reel.kdenlive"));

  // A source that opens but cannot be read (a folder): the half-made file goes.
  fs::create_directories(dir_.path() / "quelle");
  auto unreadable = copy_file_new(project_ / "Video/halb.kdenlive", NewFileCopy{dir_.path() / "quelle"});
  ASSERT_FALSE(unreadable);
  // Read tells this case from a failed open: the target had been created by then, and so has to be
  // removed again.
  EXPECT_EQ(std::get<IoError>(unreadable.error().v).op, IoOp::Read);
  EXPECT_FALSE(fs::exists(project_ / "Video/halb.kdenlive"));

  // A large source arrives whole.
  std::string big(3 * (1 << 20) + 17, 'a');
  // The size is 3145728 + 17 = 3145745 bytes, so a copy in blocks of a power of two above 16 ends
  // with a partial block. The different last byte shows whether that tail arrived in place.
  big.back() = 'z';
  put(dir_.path() / "gross.blend", big);
  ASSERT_TRUE(copy_file_new(project_ / "Video/gross.blend", NewFileCopy{dir_.path() / "gross.blend"}));
  EXPECT_EQ(*read_file(project_ / "Video/gross.blend"), big);
}

TEST_F(NewFiles, AssetsTakeTheNextFreeNumberedName) {
  struct Case {
    const char* source;
    std::vector<const char*> taken;
    const char* want;
  };
  // The counter goes before the last extension only, hence "archiv.tar-2.gz", and at the end when
  // there is none. The first number tried is 2. A character that is not allowed is replaced even
  // when no name is taken, as in "was-.png".
  const Case cases[] = {
      {"logo.png", {"logo.png", "logo-2.png"}, "Motive/logo-3.png"},
      {"archiv.tar.gz", {"archiv.tar.gz"}, "Motive/archiv.tar-2.gz"},
      {"README", {"README", "README-2"}, "Motive/README-3"},
      {"was?.png", {}, "Motive/was-.png"},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each row gets a project folder of its own, so names taken in one row do not shift the
    // counter in the next.
    const auto project = dir_.path() / ("p" + std::to_string(i++));
    fs::create_directories(project);
    // "alt" and the source's "neu" are both three bytes long but differ, so no taken file is used
    // again as the same asset and the counter has to move on.
    for (const char* t : c.taken) put(project / "Motive" / t, "alt");
    put(dir_.path() / "src" / c.source, "neu");
    auto added = add_asset_copy(project, ProjectFolder::Motive, dir_.path() / "src" / c.source);
    ASSERT_TRUE(added) << reason_of(added.error());
    EXPECT_EQ(added->rel_path, c.want);
    EXPECT_EQ(*read_file(added->path), "neu");
  }
  const auto full = dir_.path() / "voll";
  put(full / "Motive/x.png");
  // Starts at 2 because the plain x.png is the first try. Together they fill kMaxNameTries names,
  // the last number included, so no name is left.
  for (int n = 2; n <= kMaxNameTries; ++n) put(full / "Motive" / numbered_name("x.png", n));
  // Other bytes than those taken names hold: none of them is this file again.
  put(dir_.path() / "src/x.png", "neu");
  auto none = add_asset_copy(full, ProjectFolder::Motive, dir_.path() / "src/x.png");
  ASSERT_FALSE(none);
  EXPECT_EQ(reason_of(none.error()), "handleId: Zu viele gleichnamige Dateien");
}

TEST_F(NewFiles, AnAssetWhoseBytesAreThereAlreadyIsUsedAgainAndNothingIsOverwritten) {
  const std::string big(200 * 1024, 'b');
  // Both strings have 204800 bytes and differ only in the last one. Comparing sizes or just the
  // beginning would take them for the same file.
  std::string big_other = big;
  big_other.back() = 'c';
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::pair<const char*, std::string>> there;  // in Motive
    const char* want;
    // False when add_asset_copy returned a file that was there already, true when it wrote a new
    // one.
    bool copied;
  };
  // The search goes through the numbered names in order and compares bytes at each taken one. In
  // the second row foto.jpg differs, foto-2.jpg matches and is returned without a copy; in the
  // third nothing matches, so foto-2.jpg is the first free name and is written.
  const Case cases[] = {
      {"the same bytes under the own name", "foto", {{"foto.jpg", "foto"}}, "Motive/foto.jpg", false},
      {"the same bytes under a numbered name", "foto", {{"foto.jpg", "anders"}, {"foto-2.jpg", "foto"}},
       "Motive/foto-2.jpg", false},
      {"other bytes of the same size", "foto", {{"foto.jpg", "fote"}}, "Motive/foto-2.jpg", true},
      {"the same start, then a longer file", "foto", {{"foto.jpg", "fotos"}}, "Motive/foto-2.jpg", true},
      {"large files that differ in the last byte", big, {{"foto.jpg", big_other}}, "Motive/foto-2.jpg", true},
      {"large files alike", big, {{"foto.jpg", big_other}, {"foto-2.jpg", big}}, "Motive/foto-2.jpg", false},
      {"an empty file for an empty one", "", {{"foto.jpg", ""}}, "Motive/foto.jpg", false},
  };
  int i = 0;
  for (const auto& c : cases) {
    const auto project = dir_.path() / ("gleich" + std::to_string(i));
    // The counter is raised here and not in the line above, so that project and source of one row
    // share a number. The file name stays foto.jpg in each row because the target name is derived
    // from it.
    const auto source = dir_.path() / ("quelle" + std::to_string(i++)) / "foto.jpg";
    for (const auto& [name, bytes] : c.there) put(project / "Motive" / name, bytes);
    put(source, c.source);
    auto added = add_asset_copy(project, ProjectFolder::Motive, source);
    ASSERT_TRUE(added) << c.what << ": " << reason_of(added.error());
    EXPECT_EQ(added->rel_path, c.want) << c.what;
    EXPECT_EQ(added->copied, c.copied) << c.what;
    EXPECT_EQ(*read_file(added->path), c.source) << c.what;
    // Files that were there before must keep their bytes, whether the asset was copied or found.
    for (const auto& [name, bytes] : c.there) EXPECT_EQ(*read_file(project / "Motive" / name), bytes) << c.what;
  }

  // One outside picture put into three templates lies once in the project.
  fs::create_directories(project_);
  put(dir_.path() / "aussen/bild.png", "pixel");
  for (int n = 0; n < 3; ++n) {
    auto added = add_asset_copy(project_, ProjectFolder::Motive, dir_.path() / "aussen/bild.png");
    ASSERT_TRUE(added) << reason_of(added.error());
    EXPECT_EQ(added->rel_path, "Motive/bild.png");
  }
  EXPECT_FALSE(fs::exists(project_ / "Motive/bild-2.png"));
}

TEST_F(NewFiles, VisiblePathsNameExistingFilesInsideTheProject) {
  put(project_ / "Motive/logo.png");
  put(project_ / "Motive/.cache/a.svg");
  put(project_ / ".git/config");
  put(dir_.path() / "aussen.png");
  // The link leads to the folder around the project, so Motive/raus/aussen.png names a file that
  // exists but lies outside. It has to fail as an escape, not as a missing file.
  fs::create_symlink(dir_.path(), project_ / "Motive/raus");
  struct Case {
    const char* rel;
    const char* want;  // "ok" or the error
  };
  // A backslash separates folders like a slash. A hidden folder is refused at the top of the
  // project, but .cache inside Motive is reachable. "Motive" exists and still gives NotFound,
  // because only files count.
  const Case cases[] = {
      {"Motive\\logo.png", "ok"},
      {"Motive/.cache/a.svg", "ok"},
      {".git/config", "relPath: Versteckte Ordner sind nicht erreichbar"},
      {"Motive", "NotFound"},
      {"Motive/fehlt.png", "NotFound"},
      {"../x", "ParentTraversal"},
      {"Motive/raus/aussen.png", "Escapes"},
  };
  for (const auto& c : cases) {
    const auto got = resolve_visible_path(project_, c.rel);
    const std::string text = got ? "ok" : reason_of(got.error());
    // Searches for a part of the text, since the errors that pass through diagnostic may say more
    // than the name given in the table.
    EXPECT_NE(text.find(c.want), std::string::npos) << c.rel << ": " << text;
  }
}

TEST_F(NewFiles, AFileOfTheProjectItselfIsFoundWhereItLies) {
  put(project_ / "Motive/motiv.png");
  put(project_ / "Export/Druck/druck.png");
  put(project_ / ".git/config");
  put(dir_.path() / "P2/Motive/motiv.png");
  put(dir_.path() / "aussen.png");
  fs::create_symlink(dir_.path() / "aussen.png", project_ / "Motive/verweis.png");
  // The link itself lies outside the project, but its target lies inside. Together with
  // verweis.png, which is the reverse, it shows that the resolved target decides and not the place
  // of the link.
  fs::create_symlink(project_ / "Motive/motiv.png", dir_.path() / "zeiger.png");
  struct Case {
    fs::path source;
    const char* want;  // the relative path, or "" for a file that is not the project's own
  };
  const Case cases[] = {
      {project_ / "Motive/motiv.png", "Motive/motiv.png"},
      {project_ / "Motive/../Motive/motiv.png", "Motive/motiv.png"},
      {project_ / "Export/Druck/druck.png", "Export/Druck/druck.png"},
      // A link from outside names the project's file; a link inside to outside does not.
      {dir_.path() / "zeiger.png", "Motive/motiv.png"},
      {project_ / "Motive/verweis.png", ""},
      {project_ / ".git/config", ""},
      {project_, ""},
      {dir_.path() / "aussen.png", ""},
      // A neighbour whose name starts like the project's is not inside it.
      {dir_.path() / "P2/Motive/motiv.png", ""},
      {project_ / "Motive/fehlt.png", ""},
  };
  for (const auto& c : cases) {
    const auto got = asset_in_project(project_, c.source);
    EXPECT_EQ(got ? got->rel_path : "", c.want) << c.source;
    if (got) {
      // Compares the files themselves rather than the spelling of the paths, which may differ when
      // the source was given through ".." or a link.
      EXPECT_TRUE(fs::equivalent(got->path, project_ / c.want)) << c.source;
    }
  }
}

}  // namespace
}  // namespace veltro::projects
