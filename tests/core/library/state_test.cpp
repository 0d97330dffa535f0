/*
 * Tests the life of an opened library: which folders open at all, what the cached index brings in,
 * how a scan result replaces it and what the status snapshot then reports. The tests work on real
 * files in a temporary folder, with the library under home/Bibliothek and the cache beside it.
 * Most write a library file or an index first, call open_library_state, and compare the state, the
 * snapshot or the files left on disk. The search text, entry map and font file tests need no
 * opened library.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/index_cache.hpp"
#include "library/library_file.hpp"
#include "library/root_init.hpp"
#include "library/state.hpp"
#include "mount_points.hpp"
#include "util/text.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The title is set to a fixed "T", which is why it turns up as "t" in the search text expected for
// an entry without edits.
IndexEntry entry(std::string id, std::string rel, std::uint64_t size) {
  IndexEntry e;
  e.id = std::move(id);
  e.rel_path = std::move(rel);
  e.size = size;
  e.meta.title = "T";
  return e;
}

class LibraryState : public ::testing::Test {
 protected:
  // The folder lies below "home" so that a snapshot given that home can shorten the root to
  // "~/Bibliothek".
  fs::path root() const { return dir_.path() / "home/Bibliothek"; }
  OpenInputs inputs() const { return OpenInputs{dir_.path() / "cache", dir_.path() / "assets"}; }
  // A library's folder: its own .veltro, nothing else yet.
  void SetUp() override { fs::create_directories(root() / kAppFolder); }
  void put(const fs::path& path, const std::string& text = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  TempDir dir_;
};

TEST_F(LibraryState, OpeningChecksTheRootAndTheLibraryFile) {
  auto missing = open_library_state(root() / "fehlt", inputs());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});

  auto bare = open_library_state(root(), inputs());
  ASSERT_TRUE(bare);
  auto status = library_status_snapshot(*bare, dir_.path() / "home");
  EXPECT_TRUE(status.configured);
  EXPECT_FALSE(status.initialized);
  EXPECT_FALSE(status.format_version);
  EXPECT_TRUE(status.collections.empty());
  EXPECT_EQ(status.root, "~/Bibliothek");
  EXPECT_EQ(bare->index_path, index_file_path(dir_.path() / "cache", path_text(root())));

  // Format version 2 is refused as invalid input, while the same text with version 1 opens in the
  // tests below.
  put(library_file_path(root()), R"({"formatVersion": 2, "name": "n", "collections": [], "createdAt": "t"})");
  auto newer = open_library_state(root(), inputs());
  ASSERT_FALSE(newer);
  EXPECT_TRUE(std::holds_alternative<InvalidInput>(newer.error().v));
}

// A library whose cache says it had its library file, found without it and
// its .veltro, is a share not mounted (its empty mount point): out of reach,
// not a new and empty library, and its cache is left as it was. Chosen anew,
// it opens.
TEST_F(LibraryState, ARootThatLostItsLibraryFileIsOutOfReach) {
  fs::remove_all(root() / kAppFolder);
  const auto index = index_file_path(dir_.path() / "cache", path_text(root()));
  // The header holds the root, the time of the last scan, the project count and whether the
  // library file was there. The last value, true, is what makes the missing file count as a loss.
  save_index(index, IndexHeader{path_text(root()), "2024-01-01T00:00:00Z", 0, true},
             EntryStore({entry("a", "x.png", 5)}));
  const std::string cached = test::read_text(index);
  // Makes sure the premise holds: without this flag in the cache the refusal below would prove
  // something else.
  ASSERT_NE(cached.find("\"initialized\": true"), std::string::npos);
  auto away = open_library_state(root(), inputs());
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error(), LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
  EXPECT_EQ(test::read_text(index), cached);

  OpenInputs chosen = inputs();
  chosen.chosen = true;
  auto picked = open_library_state(root(), chosen);
  ASSERT_TRUE(picked);
  EXPECT_FALSE(library_status_snapshot(*picked, std::nullopt).initialized);

  // With its file back it opens as it was.
  put(library_file_path(root()), R"({"formatVersion": 1, "name": "n", "collections": [], "createdAt": "t"})");
  // The one entry counted here comes from the index saved above, since no scan has run. So neither
  // the refused open nor the chosen one lost it.
  auto back = open_library_state(root(), inputs());
  ASSERT_TRUE(back);
  EXPECT_EQ(library_status_snapshot(*back, std::nullopt).entry_count, 1u);

  // A cache written without the file asks for no file in a folder with .veltro.
  fs::remove(library_file_path(root()));
  save_index(index, IndexHeader{path_text(root()), "2024-01-01T00:00:00Z", 0, false},
             EntryStore({entry("a", "x.png", 5)}));
  // With .veltro present and the cache saying false, the missing library file is no sign of an
  // absent share, so the folder opens without being chosen.
  EXPECT_TRUE(open_library_state(root(), inputs()));
}

// A folder is this library only when it holds .veltro, whatever its index
// cache says: a mount point (empty, holding a hidden file, or another disk)
// does not open unless the user chose it, and an open nobody chose sets
// nothing up; at most it writes the library file again into a .veltro whose
// cache says it had one. A chosen folder opens as it is, and the open writes
// nothing (setting it up is the choice's own step).
TEST_F(LibraryState, AFolderIsTheLibraryOnlyWhenItHoldsItsAppFolder) {
  // One starting state of a folder: fill puts its contents in place, and library says whether it
  // must open without having been chosen.
  struct Folder {
    std::string name;
    std::function<void(const fs::path&)> fill;
    bool library;
  };
  std::vector<Folder> folders;
  // The mount points come from a shared helper; none of them counts as a library, so they open
  // only when chosen.
  for (const auto& point : test::mount_points()) folders.push_back({point.name, point.fill, false});
  const auto with_picture = [this](const fs::path& folder) { put(folder / "Motive/a.png", "bild"); };
  folders.push_back({".veltro with its meta only", [&](const fs::path& folder) {
                       with_picture(folder);
                       fs::create_directories(folder / ".veltro/meta");
                     },
                     true});
  folders.push_back({"a whole library", [&](const fs::path& folder) {
                       with_picture(folder);
                       // ASSERT_TRUE leaves just this lambda when it fails. The caller's
                       // ASSERT_NO_FATAL_FAILURE is what then ends the test.
                       ASSERT_TRUE(initialize_library_root(folder));
                     },
                     true});
  folders.push_back({"a library whose library file alone went", [&](const fs::path& folder) {
                       with_picture(folder);
                       ASSERT_TRUE(initialize_library_root(folder));
                       put(folder / ".veltro/meta/Motive/a.png.json", "{}");
                       fs::remove(library_file_path(folder));
                     },
                     true});
  int n = 0;
  for (const auto& folder : folders) {
    // Each folder state runs four times: with and without a kept index, chosen and not chosen.
    for (const bool kept_index : {false, true}) {
      for (const bool chosen : {false, true}) {
        const std::string name = folder.name + (kept_index ? ", index kept" : ", no index") +
                                 (chosen ? ", chosen" : ", not chosen");
        // A new folder for each combination, so that what one open writes cannot help the next.
        // The index path is derived from the folder's path, so the caches are apart as well.
        const fs::path at = dir_.path() / ("Ordner-" + std::to_string(++n));
        fs::create_directories(at);
        ASSERT_NO_FATAL_FAILURE(folder.fill(at)) << name;
        const auto index = index_file_path(dir_.path() / "cache", path_text(at));
        if (kept_index) {
          save_index(index, IndexHeader{path_text(at), "2024-01-01T00:00:00Z", 0, true},
                     EntryStore({entry("a", "Motive/a.png", 4)}));
        }
        const bool had_file = fs::exists(library_file_path(at));
        // Taken after fill and before the open, so any difference later is the open's own doing.
        const auto before = test::tree_of(at);
        const std::string cached = kept_index ? test::read_text(index) : std::string();
        OpenInputs in = inputs();
        in.chosen = chosen;

        auto opened = open_library_state(at, in);
        auto expected = before;
        if (!chosen && !folder.library) {
          ASSERT_FALSE(opened) << name;
          EXPECT_EQ(opened.error(), LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}}) << name;
        } else {
          ASSERT_TRUE(opened) << name;
          // The one case in which an open writes: for ".veltro with its meta only" and a kept
          // index, not chosen, had_file is false and the file comes back. With no index, or when
          // chosen, the same folder stays without it.
          const bool written_again = !chosen && kept_index && !had_file;
          // The text is taken from the file just written. The comparison below is then about which
          // files are there and that the others kept their contents.
          if (written_again) expected[".veltro/library.json"] = test::read_text(library_file_path(at));
          EXPECT_EQ(library_status_snapshot(*opened, std::nullopt).initialized, had_file || written_again) << name;
          // chosen_bare marks a folder that opened on the user's choice alone, without being a
          // library yet.
          EXPECT_EQ(opened->chosen_bare, !folder.library) << name;
        }
        EXPECT_EQ(test::tree_of(at), expected) << name;
        if (kept_index) EXPECT_EQ(test::read_text(index), cached) << name;
      }
    }
  }
}

// A library never read says so from its opening until its first scan is in.
TEST_F(LibraryState, ALibraryNeverReadIsOnItsFirstRead) {
  auto fresh = open_library_state(root(), inputs());
  ASSERT_TRUE(fresh);
  // Zero differs from no value here: 0 means a first read that has found nothing so far, no value
  // means that no first read is under way.
  EXPECT_EQ(library_status_snapshot(*fresh, std::nullopt).first_read, 0u);
  // The snapshot reads this counter anew at each call, so progress shows while the scan's result
  // is still to come.
  fresh->first_read->found = 7;
  EXPECT_EQ(library_status_snapshot(*fresh, std::nullopt).first_read, 7u);
  ScanResult scanned;
  scanned.scanned_at = "2024-01-01T00:00:00Z";
  apply_scan_result(*fresh, std::move(scanned), std::nullopt);
  EXPECT_FALSE(library_status_snapshot(*fresh, std::nullopt).first_read);

  // Opened again, the library counts as read even though the scan found no files: what tells is
  // the index the applied scan wrote, not the number of entries.
  auto known = open_library_state(root(), inputs());
  ASSERT_TRUE(known);
  EXPECT_FALSE(library_status_snapshot(*known, std::nullopt).first_read);
}

TEST_F(LibraryState, OpensWithTheCachedIndexAndTellsLibrariesApart) {
  auto a = entry("a", "x.png", 5);
  a.conflict = LibraryConflict{"y.png"};
  save_index(index_file_path(dir_.path() / "cache", path_text(root())),
             IndexHeader{path_text(root()), "2024-01-01T00:00:00Z", 3}, EntryStore({a}));
  auto first = open_library_state(root(), inputs());
  auto second = open_library_state(root(), inputs());
  ASSERT_TRUE(first && second);
  // Two openings of the same root still get different generations, so a state can be told from an
  // earlier one with the same path.
  EXPECT_NE(first->generation, second->generation);
  auto status = library_status_snapshot(*first, std::nullopt);
  EXPECT_EQ(status.entry_count, 1u);
  EXPECT_EQ(status.conflict_count, 1u);
  EXPECT_EQ(status.total_bytes, 5u);
  EXPECT_EQ(status.project_count, 3u);
  EXPECT_EQ(status.last_scan_at, "2024-01-01T00:00:00Z");
  EXPECT_EQ(first->entries.at("a").rel_path, "x.png");
}

// The thumbnail cache is emptied only on the user's request, never by
// opening a library, however large it has grown.
TEST_F(LibraryState, OpeningLeavesALargeThumbnailCacheAlone) {
  const fs::path thumbs = dir_.path() / "cache" / kThumbsFolder;
  put(thumbs / "alt.png", "x");
  // One file is made a day old and the other 2 GiB large, so that clearing by age or by size would
  // each remove something.
  fs::last_write_time(thumbs / "alt.png", fs::last_write_time(thumbs / "alt.png") - std::chrono::hours(24));
  put(thumbs / "gross.png");
  fs::resize_file(thumbs / "gross.png", std::uint64_t{1} << 31);  // sparse: no real bytes
  ASSERT_TRUE(open_library_state(root(), inputs()));
  EXPECT_EQ(test::names_in(thumbs), (std::set<std::string>{"alt.png", "gross.png"}));
}

TEST_F(LibraryState, MapsSearchTextsAndEdits) {
  auto e = entry("e", "Motive/Logo Final.PNG", 1);
  e.meta.title = "Logo";
  e.meta.tags = {"Rot", "Blau"};
  // Title, file name, tags and relative path are lowered and joined by blanks. Empty parts keep
  // their separators, hence two blanks before the path here and three in the entry without tags.
  EXPECT_EQ(entry_search_text(e), "logo logo final.png rot blau  motive/logo final.png");
  EXPECT_EQ(entry_search_text(entry("r", "readme", 0)), "t readme   readme");

  Library library;
  // Two entries share the id "d": the later one wins in the map, which ends with 2 entries. The
  // byte total still counts each entry handed in: 10 + 20 + 1 = 31.
  rebuild_entry_maps(library, {entry("d", "a.png", 10), entry("d", "b.png", 20), entry("z", "c.png", 1)});
  EXPECT_EQ(library.entries.size(), 2u);
  EXPECT_EQ(library.entries.at("d").rel_path, "b.png");
  EXPECT_EQ(library.total_bytes, 31u);

  auto edited = library.entries.at("z");
  // The edit is made on a copy, so the map holds the old entry until replace_entry. The total then
  // loses the old size and gains the new one: 31 - 1 + 4 = 34.
  edited.meta.title = "Neu";
  edited.size = 4;
  const auto serial = library.edit_serial;
  replace_entry(library, edited);
  EXPECT_EQ(library.entries.search_text("z"), "neu c.png   c.png");
  EXPECT_EQ(library.total_bytes, 34u);
  EXPECT_EQ(library.entries.at("z").rel_path, "c.png");
  EXPECT_GT(library.edit_serial, serial);
}

TEST_F(LibraryState, ApplyingAScanInstallsItAndRewritesTheIndex) {
  put(library_file_path(root()), R"({"formatVersion": 1, "name": "n", "collections": [], "createdAt": "t"})");
  // This name in the root is what makes the status report Syncthing below.
  put(root() / ".stfolder");
  auto library = open_library_state(root(), inputs());
  ASSERT_TRUE(library);
  EXPECT_TRUE(library->file);

  // The library file turns into one of an unsupported version after the opening. The status must
  // no longer say initialized, so applying a scan has to read the file again and not keep what the
  // opening found.
  put(library_file_path(root()), R"({"formatVersion": 2, "name": "n", "collections": [], "createdAt": "t"})");
  ScanResult result{{entry("a", "a.png", 2), entry("b", "b.png", 3)}, "2024-02-02T00:00:00Z", 1};
  auto status = apply_scan_result(*library, result, std::nullopt);
  EXPECT_FALSE(status.initialized);
  EXPECT_EQ(status.entry_count, 2u);
  EXPECT_EQ(status.total_bytes, 5u);
  EXPECT_EQ(status.project_count, 1u);
  EXPECT_EQ(status.sync_tool, SyncTool::Syncthing);
  // Read back from disk, not from the state, to show that the new index was really written.
  auto saved = load_index(library->index_path, path_text(root()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->last_scan_at, "2024-02-02T00:00:00Z");
  EXPECT_EQ(saved->entries.size(), 2u);
  // Looked up by relative path, not by id: in this way a later scan can find the entry that a file
  // had before.
  const auto previous = previous_entries(*library);
  const auto b = previous.find("b.png");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->id, "b");
}

TEST_F(LibraryState, FontFilesAreCollectedWithinTheirLimits) {
  const auto fonts = dir_.path() / "assets/shared/fonts";
  // 70 files are offered and 64 come back, the limit on their number. They are removed afterwards
  // so that they cannot use up that limit in the second half.
  for (int i = 0; i < 70; ++i) put(fonts / ("f" + std::to_string(i) + ".ttf"));
  auto many = collect_font_files(dir_.path() / "assets");
  EXPECT_EQ(many.size(), 64u);
  fs::remove_all(fonts);

  // Two of the eight are taken. Sans.OTF shows that the ending's case does not matter, and
  // tief.otf that three folders deep is still read; four are too deep. "Variable" in a file or
  // folder name rules a font out, and ".ttf" is a bare name without an ending.
  for (const char* name : {"Inter-Variable.ttf", "Variable/a.ttf", "logo.svg", "a.TTF.bak", "Sans.OTF",
                           "1/2/3/tief.otf", "1/2/3/4/zu-tief.otf", ".ttf"}) {
    put(fonts / name);
  }
  std::vector<std::string> names;
  for (const auto& f : collect_font_files(dir_.path() / "assets")) names.push_back(f.filename().string());
  // Sorted here because a directory listing has no fixed order to compare with.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Sans.OTF", "tief.otf"}));
  EXPECT_TRUE(collect_font_files(dir_.path() / "nirgends").empty());
}

}  // namespace
}  // namespace veltro::library
