#include "library/file_watch.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: only a broken watch takes this long.
constexpr auto kBound = 15s;

struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;

  FileChanged callback() {
    return [this] {
      std::lock_guard lock(mutex);
      ++count;
      changed.notify_all();
    };
  }
  int wait_for(int n) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, kBound, [&] { return count >= n; });
    return count;
  }
};

// A file written in place, replaced by a rename onto it and removed: each is
// said, once the folder is quiet again.
TEST(FileWatch, SaysEveryWayTheFileChanges) {
  test::TempDir dir;
  const fs::path file = dir.path() / "motiv.png";
  std::ofstream(file) << "eins";
  Calls calls;
  auto watch = FileWatch::start(file, calls.callback(), 20ms);
  ASSERT_TRUE(watch) << watch.error().text();
  EXPECT_EQ((*watch)->file(), file);

  std::ofstream(file, std::ios::trunc) << "zwei, länger";
  EXPECT_EQ(calls.wait_for(1), 1);
  std::ofstream(dir.path() / "motiv.tmp") << "drei";
  fs::rename(dir.path() / "motiv.tmp", file);
  EXPECT_EQ(calls.wait_for(2), 2);
  fs::remove(file);
  EXPECT_EQ(calls.wait_for(3), 3);
  watch->reset();  // ends the thread
}

// Only the folder itself is watched: what happens in a subfolder is not
// reported, whatever the tree below holds.
TEST(FolderWatcher, FolderOnlyLeavesSubfoldersOut) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "tief");
  auto channel = std::make_shared<ChangeChannel>();
  auto watcher = start_folder_watcher(dir.path(), channel, WatchDepth::FolderOnly);
  ASSERT_TRUE(watcher) << watcher.error().text();
  std::ofstream(dir.path() / "tief" / "a.png") << "x";
  std::ofstream(dir.path() / "b.png") << "y";
  std::vector<fs::path> seen;
  bool top = false;
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!top && std::chrono::steady_clock::now() < deadline) {
    auto received = channel->receive_for(500ms);
    if (const auto* change = std::get_if<FolderChange>(&received)) {
      for (const auto& p : change->paths) {
        seen.push_back(p);
        top = top || p == dir.path() / "b.png";
      }
    }
  }
  EXPECT_TRUE(top);
  for (const auto& p : seen) EXPECT_NE(p, dir.path() / "tief" / "a.png");
  watcher->reset();
}

}  // namespace
}  // namespace veltro::library
