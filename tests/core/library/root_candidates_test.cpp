/*
 * Checks three things about a folder that may become the library root: which sync tool is
 * recognised for it, whether it is refused as a root and why, and which collections a new library
 * starts with. The first two tests build real folders in a temporary directory, since detection
 * and probing look at the file system.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/root_candidates.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(RootCandidates, SyncToolFromMarkersThenPathWords) {
  TempDir dir;
  // The first row carries two markers and settles their rank: .stfolder wins over .dropbox. The
  // rows without markers leave the folder's path as the only hint. The upper-case .SYNC_4f2a.db
  // shows that marker names are matched with their case.
  struct Case {
    std::vector<const char*> markers;
    const char* folder;
    std::optional<SyncTool> tool;
  } cases[] = {
      {{".stfolder", ".dropbox"}, "a", SyncTool::Syncthing},
      {{".stignore"}, "b", SyncTool::Syncthing},
      {{".dropbox.cache"}, "c", SyncTool::Dropbox},
      {{".owncloudsync.log"}, "d", SyncTool::Nextcloud},
      {{".sync_4f2a.db"}, "e", SyncTool::Nextcloud},
      {{"._sync_x.db"}, "e2", SyncTool::Nextcloud},
      {{".SYNC_4f2a.db"}, "f", std::nullopt},
      {{".tmp.drivedownload"}, "g", SyncTool::GoogleDrive},
      {{}, "OneDrive - Studio/Assets", SyncTool::OneDrive},
      {{}, "Library/Mobile Documents/com~apple~CloudDocs/Design", SyncTool::ICloud},
      {{}, "iCloudDrive/Design", SyncTool::ICloud},
      {{}, "Google Drive/Assets", SyncTool::GoogleDrive},
      {{}, "plain", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto root = dir.path() / c.folder;
    fs::create_directories(root);
    // The marker is created empty and closed at once, so the name alone has to be enough.
    for (const char* marker : c.markers) std::ofstream(root / marker) << "";
    EXPECT_EQ(detect_sync_tool(root), c.tool) << c.folder;
  }
  // Markers above or below the root are not seen.
  fs::create_directories(dir.path() / "h/sub/inner");
  std::ofstream(dir.path() / "h/.stfolder") << "";
  std::ofstream(dir.path() / "h/sub/inner/.sync_journal.db") << "";
  EXPECT_EQ(detect_sync_tool(dir.path() / "h/sub"), std::nullopt);
}

TEST(RootCandidates, ProbeReportsTheFirstProblem) {
  TempDir dir;
  const auto cache = dir.path() / "app/cache";
  fs::create_directories(cache / "inner");
  // A second way into the cache folder. Comparing the path as written would miss it; the link has
  // to be resolved first.
  fs::create_directory_symlink(cache, dir.path() / "via-link");
  const AppFolders folders{dir.path() / "app/data", dir.path() / "app/config", cache, dir.path() / "app/logs"};
  std::ofstream(dir.path() / "file") << "x";
  fs::create_directories(dir.path() / "ok");
  fs::create_directories(dir.path() / "app/cache-x");

  // Reduces the probe's answer to its reason. std::get throws if the error is of another kind than
  // RootInvalid, which fails the test.
  auto reason = [&](const fs::path& root) -> std::optional<RootInvalidReason> {
    auto problem = probe_library_root(root, folders, Os::Linux, {});
    if (!problem) return std::nullopt;
    return std::get<LibraryError::RootInvalid>(problem->v).reason;
  };
  EXPECT_EQ(reason(dir.path() / "missing"), RootInvalidReason::NotADirectory);
  EXPECT_EQ(reason(dir.path() / "file"), RootInvalidReason::NotADirectory);
  EXPECT_EQ(reason("/"), RootInvalidReason::SystemDirectory);
  EXPECT_EQ(reason("/usr/share"), RootInvalidReason::SystemDirectory);
  EXPECT_EQ(reason(cache / "inner"), RootInvalidReason::InsideAppData);
  EXPECT_EQ(reason(dir.path() / "via-link/inner"), RootInvalidReason::InsideAppData);
  // As text, "app/cache-x" begins with "app/cache", yet it is a sibling and not inside it. The
  // comparison has to go by whole path components.
  EXPECT_EQ(reason(dir.path() / "app/cache-x"), std::nullopt);
  EXPECT_EQ(reason(dir.path() / "ok"), std::nullopt);
  // Probing for write access must leave nothing behind in the folder.
  EXPECT_TRUE(fs::is_empty(dir.path() / "ok"));

  // Root may write regardless of permission bits, so the check would prove nothing there.
  if (::geteuid() != 0) {
    const auto locked = dir.path() / "locked";
    fs::create_directories(locked);
    // Reading and entering stay allowed and only writing is taken away. The is_empty check below
    // needs the read right.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(reason(locked), RootInvalidReason::NotWritable);
    EXPECT_TRUE(fs::is_empty(locked));
    fs::permissions(locked, fs::perms::owner_all);
  }
}

TEST(RootCandidates, DefaultCollections) {
  const std::vector<Collection> expected = {{"nebelbank", "Nebelbank", "#0b0b0a"},
                                            {"sandstein", "Sandstein", "#1f2bd0"},
                                            {"kupfer", "Kupfer-Salon", "#c9a03f"}};
  // Compares vectors, so the order of the collections counts as well as their ids, names and
  // colours.
  EXPECT_EQ(default_collections(), expected);
}

}  // namespace
}  // namespace veltro::library
