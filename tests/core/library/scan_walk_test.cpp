/*
 * Holds the library scan to the result of one plain walk over the same folders. The fixture builds
 * a tree in a temporary folder; a test lists it with walk_folder, filters that list by hand and
 * expects find_library_files to return the same relative paths in the same order. Sizes, times and
 * counters are checked on top of that. The last test cancels the scan before it begins.
 */
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "library/classify.hpp"
#include "library/scan_walk.hpp"
#include "library/walk.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Folders of uneven depth and width, files between them, and what the scan
// leaves out: hidden folders, links, ignored names and project files.
class ScanWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int a = 0; a < 6; ++a) {
      const fs::path top = root() / ("Ordner " + std::to_string(a));
      // Folder a gets 3 + a files, from 3 in the first to 8 in the last, 33 together. Their sizes
      // grow from 1 byte upwards, so a size handed to the wrong file shows in the comparison
      // further down.
      for (int f = 0; f < 3 + a; ++f) put(top / ("datei-" + std::to_string(f) + ".txt"), std::string(f + 1, 'x'));
      fs::path deep = top;
      for (int d = 0; d < a; ++d) {
        deep /= "tiefer-" + std::to_string(d);
        put(deep / "bild.png");
        put(deep / ("z-" + std::to_string(d) + ".svg"));
      }
    }
    put(root() / "oben.txt");
    put(root() / ".versteckt/geheim.txt");
    put(root() / "Ordner 2/Thumbs.db");
    put(root() / "Projekte/p1/projekt.json", "{}");
    put(root() / "Projekte/p1/entwurf.png");
    fs::create_directories(outside());
    put(outside() / "fremd.png");
    // outside() lies beside root(), so fremd.png can turn up in a result only if the scan follows
    // one of these two links.
    fs::create_directory_symlink(outside(), root() / "Ordner 3/Verlinkt");
    fs::create_symlink(outside() / "fremd.png", root() / "Ordner 4/link.png");
  }
  fs::path root() const { return dir_.path() / "root"; }
  fs::path outside() const { return dir_.path() / "outside"; }

 private:
  test::TempDir dir_;
};

TEST_F(ScanWalk, FindsWhatAOneThreadWalkReportsInItsOrder) {
  std::vector<std::string> expected;
  WalkOptions options;
  options.skip_hidden_folders = true;
  walk_folder(root(), options, [&](const WalkEntry& e) {
    const bool project = e.rel_path == "Projekte/p1/projekt.json";
    if (!e.is_dir && !e.is_link && !project && e.name != "Thumbs.db") expected.push_back(e.rel_path);
    return true;
  });
  // 33 datei files, 2 * (0+1+2+3+4+5) = 30 files in the nested folders, oben.txt and entwurf.png
  // make 65. The fixed number keeps two equally short lists from passing as equal.
  ASSERT_EQ(expected.size(), 65u);

  // The lists are compared as vectors, not as sets: the order must be the walk's whatever the
  // number of threads.
  for (unsigned threads : {1u, 3u, 8u}) {
    auto found = find_library_files(root(), threads, nullptr, CancellationToken());
    ASSERT_FALSE(found.cancelled);
    std::vector<std::string> got;
    for (const auto& f : found.files) got.push_back(f.rel_path);
    EXPECT_EQ(got, expected) << threads << " threads";
    EXPECT_EQ(found.scanned, 65u);
    EXPECT_EQ(found.project_count, 1u);
    for (const auto& f : found.files) {
      const auto stat = stat_no_follow(root() / f.rel_path);
      ASSERT_TRUE(stat) << f.rel_path;
      EXPECT_EQ(f.size, stat->size) << f.rel_path;
      EXPECT_EQ(f.modified_ms, stat->modified_ms) << f.rel_path;
    }
  }
}

// The scan lists folders its own way; what it leaves out must still be
// what the walk leaves out: names that are no UTF-8, file or folder, hidden
// files, empty folders and entries that are no regular file.
TEST_F(ScanWalk, LeavesOutOddEntriesAsTheWalkDoes) {
  put(root() / "Ordner 1/.versteckt.txt");
  put(root() / "Ordner 1/kaputt-\xff.txt");
  put(root() / "kaputt-\xfe/drin.txt");
  fs::create_directories(root() / "leer/auch leer");
  std::size_t no_regular_files = 0;
#ifndef _WIN32
  // A named pipe is there to be met by the scan but not taken: scanned becomes 66 while the list
  // stays at 65.
  ASSERT_EQ(::mkfifo((root() / "Ordner 2/rohr").c_str(), 0600), 0);
  no_regular_files = 1;
#endif
  std::vector<std::string> expected;
  WalkOptions options;
  options.skip_hidden_folders = true;
  walk_folder(root(), options, [&](const WalkEntry& e) {
    const bool project = e.rel_path == "Projekte/p1/projekt.json";
    if (!e.is_dir && !e.is_link && !project && !is_ignored_name(e.name) && stat_no_follow(e.path)) {
      expected.push_back(e.rel_path);
    }
    return true;
  });
  ASSERT_EQ(expected.size(), 65u);

  auto found = find_library_files(root(), 3, nullptr, CancellationToken());
  std::vector<std::string> got;
  for (const auto& f : found.files) got.push_back(f.rel_path);
  EXPECT_EQ(got, expected);
  // A file that is no regular file was looked at, yet not taken.
  EXPECT_EQ(found.scanned, 65u + no_regular_files);
}

TEST_F(ScanWalk, ACancelledWalkEndsWithoutFiles) {
  CancellationToken token;
  // Cancelled before the call, so the outcome does not depend on how far four threads get.
  token.cancel();
  auto found = find_library_files(root(), 4, nullptr, token);
  EXPECT_TRUE(found.cancelled);
  EXPECT_TRUE(found.files.empty());
}

}  // namespace
}  // namespace veltro::library
