/*
 * Follows a folder on its way to becoming the library root: counting its contents, inspecting it,
 * remembering it as a candidate for a limited time and setting it up. The tests work on real
 * temporary folders filled through put, while the tests that depend on time pass in a clock of
 * their own and need no waiting. Setting up is checked for what it creates, what it leaves alone
 * and how far it gets before an error.
 */
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/candidate_list.hpp"
#include "library/library_file.hpp"
#include "library/root_count.hpp"
#include "library/root_init.hpp"
#include "library/root_inspect.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Creates missing parent folders and replaces an existing file. The default text is one byte long,
// which the byte totals below rely on.
void put(const fs::path& path, const std::string& text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(RootCount, CountsVisibleFilesAndProjectMarkersOnly) {
  test::TempDir dir;
  const auto& r = dir.path();
  put(r / "a.png", "12345");
  put(r / "Projekte/Alpha/projekt.json", "{}");
  put(r / "Projekte/Alpha/Sub/projekt.json");
  put(r / "projekte/Beta/projekt.json");
  put(r / "Projekte/Gamma/Projekt.json");
  for (const char* ignored : {".gitignore", "Thumbs.db", "desktop.ini", "LIESMICH.txt", "~$Brief.docx", "a.TMP",
                              "b.part", "c.crdownload"}) {
    put(r / ignored);
  }
  put(r / ".git/objects/x");
  put(r / ".veltro/meta/a.png.json");
  // The large file's folder lies beside the temporary directory and is reachable from the root
  // only through the link. If the count followed links, it would report a sixth file.
  put(dir.path().parent_path() / (dir.path().filename().string() + "-gross") / "gross.bin");
  fs::create_directory_symlink(dir.path().parent_path() / (dir.path().filename().string() + "-gross"), r / "link");
  // Bytes are 5 for a.png, 2 for "{}" and 1 for each of the other three markers, 10 in total. One
  // project is expected: the other markers lie a level too deep, under "projekte", or are spelled
  // "Projekt.json".
  const auto count = count_library_root(r);
  // a.png, the four projekt.json files in all their spellings
  EXPECT_EQ(count, (RootCount{5, 5 + 2 + 3 * 1, 1, false}));
  // This folder lies outside the temporary directory, so the test removes it itself.
  fs::remove_all(dir.path().parent_path() / (dir.path().filename().string() + "-gross"));
}

TEST(RootCount, TheTimeLimitIsCheckedWhileOnlyIgnoredEntriesPass) {
  test::TempDir dir;
  // One counted file, then a long run of entries that are never counted:
  // the clock must still be read among them.
  put(dir.path() / "z/keep.png");
  for (int i = 0; i < 600; ++i) put(dir.path() / "z" / ("n" + std::to_string(i) + ".tmp"));
  put(dir.path() / "a.png");
  int readings = 0;
  const auto start = std::chrono::steady_clock::time_point{};
  // The first reading gives the start and each later one a time 4 seconds on. A single further
  // reading during the walk is thus enough to exceed the limit.
  auto clock = [&] { return readings++ == 0 ? start : start + 4s; };
  const auto count = count_library_root(dir.path(), clock);
  EXPECT_TRUE(count.timed_out);
  EXPECT_GE(readings, 2);
}

TEST(RootInspect, ReportsProblemsAndWhatTheFolderHolds) {
  test::TempDir dir;
  const auto root = dir.path() / "Team";
  put(root / "a.png", "abc");
  put(root / ".stignore");
  InspectInputs inputs;
  inputs.home = dir.path();
  auto plain = inspect_library_root(root, inputs);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->path, "~/Team");
  EXPECT_EQ(plain->file_count, 1u);
  EXPECT_EQ(plain->total_bytes, 3u);
  EXPECT_EQ(plain->sync_tool, SyncTool::Syncthing);
  EXPECT_TRUE(plain->problems.empty());
  EXPECT_FALSE(plain->initialized);
  // 36 characters is the length of a UUID in text form.
  EXPECT_EQ(plain->candidate_id.size(), 36u);

  fs::create_directories(root / ".veltro/library.json");  // a folder of that name does not count
  // Makes the root's parent the app's data folder. The root is reported as a problem but is still
  // counted, unlike a system folder.
  inputs.folders.data = dir.path();
  auto inside = inspect_library_root(root, inputs);
  ASSERT_TRUE(inside);
  EXPECT_FALSE(inside->initialized);
  EXPECT_EQ(inside->problems, std::vector<RootProblem>{RootProblem::InsideAppData});
  EXPECT_EQ(inside->file_count, 1u);
  EXPECT_NE(inside->candidate_id, plain->candidate_id);
  // The id is new on each inspection, so the comparison starts behind it. The 17 covers the fixed
  // text around the id, which leaves the comma as the first character.
  EXPECT_EQ(library_candidate_json(*inside).substr(inside->candidate_id.size() + 17),
            R"(,"path":"~/Team","fileCount":1,"totalBytes":3,"projectCount":0,"initialized":false,)"
            R"("syncTool":"syncthing","problems":["insideAppData"]})");

  // A system folder is not counted at all.
  auto system = inspect_library_root("/usr/share", inputs);
  ASSERT_TRUE(system);
  EXPECT_EQ(system->problems, std::vector<RootProblem>{RootProblem::SystemDirectory});
  EXPECT_EQ(system->file_count + system->total_bytes + system->project_count, 0u);

  auto missing = inspect_library_root(dir.path() / "fehlt", inputs);
  // A folder that does not exist is an error of the call, not an entry in the problem list.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}}));
}

TEST(RootCandidates, StayUsableFor600SecondsAndAreNotRemovedByUse) {
  // The list reads this variable through the lambda, so adding to it moves the list's time
  // forward.
  auto now = std::chrono::steady_clock::time_point{} + 1000s;
  RootCandidates list([&] { return now; });
  list.remember("eins", "/a");
  now += 300s;
  list.remember("zwei", "/b");
  // "eins" is now 599 seconds old and still found. One second later it reaches 600 and is gone, so
  // the lookups in between did not renew it, while "zwei" is 300 seconds old and stays.
  now += 299s;
  EXPECT_EQ(list.find("eins"), fs::path("/a"));
  EXPECT_EQ(list.find("eins"), fs::path("/a"));
  EXPECT_EQ(list.find("EINS"), std::nullopt);
  now += 1s;
  EXPECT_EQ(list.find("eins"), std::nullopt);
  EXPECT_EQ(list.find("zwei"), fs::path("/b"));
  EXPECT_EQ(list.size(), 1u);
}

TEST(RootInit, MakesWhatIsMissingAndKeepsWhatIsThere) {
  test::TempDir dir;
  ASSERT_TRUE(initialize_library_root(dir.path()));
  for (const char* folder : {".veltro/meta", "Projekte", "Vorlagen", "3D", "Motive", "Schriften", "Paletten"}) {
    EXPECT_TRUE(fs::is_directory(dir.path() / folder)) << folder;
  }
  // Pins the readme to its exact length in bytes, so a change to its text has to be made here too.
  EXPECT_EQ(fs::file_size(dir.path() / "LIESMICH.txt"), 377u);
  auto file = read_library_file(dir.path());
  ASSERT_TRUE(file && *file);
  EXPECT_EQ((*file)->collections.size(), 3u);
  EXPECT_EQ((*file)->name, dir.path().filename().string());

  // A second run changes neither the readme nor the library file.
  put(dir.path() / "LIESMICH.txt", "eigener Text");
  const auto before = test::read_text(library_file_path(dir.path()));
  // With one folder missing, the second run has something to repair while the two files must stay
  // as they are.
  fs::remove(dir.path() / "Vorlagen");
  ASSERT_TRUE(initialize_library_root(dir.path()));
  EXPECT_EQ(test::read_text(dir.path() / "LIESMICH.txt"), "eigener Text");
  EXPECT_EQ(test::read_text(library_file_path(dir.path())), before);
  EXPECT_TRUE(fs::is_directory(dir.path() / "Vorlagen"));
}

TEST(RootInit, StopsAtAFileWhereAFolderBelongs) {
  test::TempDir dir;
  put(dir.path() / "Projekte", "Datei");
  auto made = initialize_library_root(dir.path());
  ASSERT_FALSE(made);
  EXPECT_TRUE(std::holds_alternative<IoError>(made.error().v));
  // Shows the order of the steps: the metadata folder comes before "Projekte", "Vorlagen" and the
  // library file after it. What was made before the error stays in place.
  EXPECT_TRUE(fs::is_directory(dir.path() / ".veltro/meta"));
  EXPECT_FALSE(fs::exists(dir.path() / "Vorlagen"));
  EXPECT_FALSE(fs::exists(library_file_path(dir.path())));
}

TEST(RootInit, RefusesANewerLibraryFile) {
  test::TempDir dir;
  const std::string newer = R"({"formatVersion":2,"name":"X","collections":[],"createdAt":"2030-01-01T00:00:00Z"})";
  put(library_file_path(dir.path()), newer);
  auto made = initialize_library_root(dir.path());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(),
            (LibraryError{InvalidInput{"library.json", "Die Bibliothek stammt von einer neueren App-Version"}}));
  // Refusing must also leave the file unchanged, byte for byte.
  EXPECT_EQ(test::read_text(library_file_path(dir.path())), newer);
}

}  // namespace
}  // namespace veltro::library
