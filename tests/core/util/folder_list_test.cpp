/*
 * Checks list_folder on real temporary folders: the plain listing, and which failures count as
 * "missing" and which do not. Errors that a real folder does not give on demand come from a
 * FailingFolderOpener passed as the second argument. Cases without such an error use the same
 * opener, which then falls through to the real file system.
 */
#include "util/folder_list.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "failing_folder_opener.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

TEST(FolderList, ListsEveryEntry) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "ordner");
  ASSERT_TRUE(write_atomic(dir.path() / "datei", "x"));
  auto entries = list_folder(dir.path());
  ASSERT_TRUE(entries);
  // Directory iteration promises no order, so the entries are sorted before the comparison.
  std::sort(entries->begin(), entries->end());
  EXPECT_EQ(*entries, (std::vector<fs::path>{dir.path() / "datei", dir.path() / "ordner"}));
}

TEST(FolderList, OnlyAFolderThatIsNotThereOrIsNoFolderIsMissing) {
  struct Case {
    const char* label;
    fs::path rel;
    std::optional<std::errc> fails;  // what opening it, up to its first entry, gives
    bool missing;
  };
  const std::vector<Case> cases = {
      {"not there", "fehlt", std::nullopt, true},
      {"below a file", "datei/unter", std::nullopt, true},
      {"a file", "datei", std::nullopt, true},
      // std::filesystem reads the first entry while it opens the folder.
      {"read error at the first entry", "ordner", std::errc::io_error, false},
      {"no access", "ordner", std::errc::permission_denied, false},
      {"too many open files", "ordner", std::errc::too_many_files_open, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    fs::create_directories(dir.path() / "ordner");
    ASSERT_TRUE(write_atomic(dir.path() / "ordner" / "a", "x"));
    ASSERT_TRUE(write_atomic(dir.path() / "datei", "x"));
    test::FailingFolderOpener opener;
    // The opener looks up the whole path, so this key must equal the one given to list_folder
    // below.
    if (c.fails) opener.failures[dir.path() / c.rel] = *c.fails;
    auto entries = list_folder(dir.path() / c.rel, opener);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().missing, c.missing);
    // An injected error must arrive unchanged; the real failures are checked only by their missing
    // flag.
    if (c.fails) EXPECT_EQ(entries.error().error, os_error_from(std::make_error_code(*c.fails)));
  }
}

}  // namespace
}  // namespace veltro
