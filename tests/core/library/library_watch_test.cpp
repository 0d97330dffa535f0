#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "library/library_watch.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: only a broken watcher takes this long.
constexpr auto kBound = 15s;

TEST(LibraryWatch, WhichChangesCount) {
  const fs::path root = "/lib/root";
  struct Case {
    const char* rel;
    bool counts;
  } cases[] = {
      {".veltro/meta/Motive/a.png.json", true}, {".veltro/library.json", false}, {".veltro/tmp/x", false},
      {".git/index", false},                    {".stfolder", false},            {"Motive/bild.tmp", false},
      {"Motive/~$brief.docx", false},           {"Projekte/Sommer/projekt.json", true},
      {"Motive/neu.png", true},                 {"Motive", true},                {"a.part", false},
  };
  for (const auto& c : cases) EXPECT_EQ(change_counts(root, root / c.rel), c.counts) << c.rel;
  EXPECT_TRUE(change_counts(root, root));
  EXPECT_FALSE(change_counts(root, "/lib/other/x.png"));
  EXPECT_FALSE(change_counts(root, "/lib/rootx/x.png"));
}

// Rescans asked for by the thread, in order.
struct Rescans {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint64_t> counts;

  StartRescan callback() {
    return [this](std::uint64_t n) {
      std::lock_guard lock(mutex);
      counts.push_back(n);
      changed.notify_all();
    };
  }
  // Waits until `n` rescans were asked for; their counts.
  std::vector<std::uint64_t> wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, kBound, [&] { return counts.size() >= n; });
    return counts;
  }
};

TEST(LibraryWatch, CountsBetweenQuietPeriodsAndEndsWhenTheChannelCloses) {
  const fs::path root = "/r";
  ChangeChannel channel;
  std::atomic<bool> stop{false};
  Rescans rescans;
  auto done = std::async(std::launch::async, [&] {
    watch_library_changes(channel, root, stop, rescans.callback(), 50ms);
  });
  channel.send(FolderChange{FolderChange::Kind::Change, {root / "a.png", root / "b.tmp", root / "c.png"}});
  channel.send(FolderChange{FolderChange::Kind::Access, {root / "d.png"}});
  channel.send(FolderChange{FolderChange::Kind::Error, {}});
  channel.send(FolderChange{FolderChange::Kind::Overflow, {root}});
  channel.send(FolderChange{FolderChange::Kind::Change, {}});
  EXPECT_EQ(rescans.wait_for(1), (std::vector<std::uint64_t>{3}));
  // Only ignored names: the quiet period passes without a rescan, so the
  // next counted change is asked for alone.
  channel.send(FolderChange{FolderChange::Kind::Change, {root / "x.part"}});
  channel.send(FolderChange{FolderChange::Kind::Change, {root / "e.png"}});
  EXPECT_EQ(rescans.wait_for(2), (std::vector<std::uint64_t>{3, 1}));
  channel.close();
  EXPECT_EQ(done.wait_for(kBound), std::future_status::ready);
}

// The root itself gone: told at once, once; the changes counted before and
// after ask for no rescan, which would only find the folder missing.
TEST(LibraryWatch, TellsAtOnceWhenTheRootGoes) {
  const fs::path root = "/r";
  ChangeChannel channel;
  std::atomic<bool> stop{false};
  Rescans rescans;
  std::mutex mutex;
  std::condition_variable told;
  int gone = 0;
  auto done = std::async(std::launch::async, [&] {
    watch_library_changes(channel, root, stop, rescans.callback(), 50ms, [&] {
      std::lock_guard lock(mutex);
      ++gone;
      told.notify_all();
    });
  });
  channel.send(FolderChange{FolderChange::Kind::Change, {root / "a.png"}});
  channel.send(FolderChange{FolderChange::Kind::RootGone, {root}});
  channel.send(FolderChange{FolderChange::Kind::RootGone, {root}});
  channel.send(FolderChange{FolderChange::Kind::Change, {root / "b.png"}});
  {
    std::unique_lock lock(mutex);
    told.wait_for(lock, kBound, [&] { return gone > 0; });
  }
  // Quiet periods pass with changes counted: still no rescan is asked for.
  std::this_thread::sleep_for(10 * 50ms);
  channel.close();
  EXPECT_EQ(done.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(gone, 1);
  std::lock_guard lock(rescans.mutex);
  EXPECT_TRUE(rescans.counts.empty());
}

// The root is looked at on a clock of its own: while the folder is quiet and
// while changes keep coming faster than a quiet period.
TEST(LibraryWatch, LooksAtTheRootWhateverTheMessagesDo) {
  const fs::path root = "/r";
  ChangeChannel channel;
  std::atomic<bool> stop{false};
  Rescans rescans;
  std::atomic<int> looks{0};
  auto done = std::async(std::launch::async, [&] {
    watch_library_changes(
        channel, root, stop, rescans.callback(), 1h, {}, [&] { ++looks; }, 20ms);
  });
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (looks.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_GE(looks.load(), 3);
  const int quiet_looks = looks.load();
  while (looks.load() < quiet_looks + 3 && std::chrono::steady_clock::now() < deadline) {
    channel.send(FolderChange{FolderChange::Kind::Change, {root / "a.png"}});
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(looks.load(), quiet_looks + 3);
  channel.close();
  EXPECT_EQ(done.wait_for(kBound), std::future_status::ready);
}

TEST(LibraryWatch, TellsWhenARealRootIsRenamedOrDeleted) {
  for (const bool rename : {true, false}) {
    test::TempDir dir;
    const fs::path root = dir.path() / "Geteilt";
    fs::create_directories(root / "Motive");
    std::promise<void> gone;
    auto told = gone.get_future();
    auto watch = LibraryWatch::start(root, nullptr, kQuietPeriod, [&gone] { gone.set_value(); });
    ASSERT_TRUE(watch) << watch.error().text();
    if (rename) {
      fs::rename(root, dir.path() / "Geteilt-weg");
    } else {
      fs::remove_all(root);
    }
    EXPECT_EQ(told.wait_for(kBound), std::future_status::ready) << (rename ? "renamed" : "deleted");
    watch->reset();
  }
}

TEST(LibraryWatch, EndsOnTheStopFlag) {
  ChangeChannel channel;
  std::atomic<bool> stop{true};
  Rescans rescans;
  watch_library_changes(channel, "/r", stop, rescans.callback(), 10ms);
  EXPECT_TRUE(rescans.counts.empty());
}

TEST(LibraryWatch, SeesAChangeAndABurstInARealFolder) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "Motive");
  Rescans rescans;
  auto watch = LibraryWatch::start(dir.path(), rescans.callback());
  ASSERT_TRUE(watch) << watch.error().text();

  std::ofstream(dir.path() / "Motive/bild.png") << "x";
  auto counts = rescans.wait_for(1);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_GE(counts[0], 1u);

  // A burst inside one quiet second is one rescan counting every file; a
  // folder made during the burst is watched at once.
  fs::create_directories(dir.path() / "Neu");
  for (int i = 0; i < 20; ++i) std::ofstream(dir.path() / "Neu" / ("f" + std::to_string(i) + ".png")) << i;
  counts = rescans.wait_for(2);
  ASSERT_GE(counts.size(), 2u);
  std::uint64_t total = 0;
  for (std::size_t i = 1; i < counts.size(); ++i) total += counts[i];
  EXPECT_GE(total, 21u);

  watch->reset();  // stops the folder watcher and ends the thread
}

TEST(FolderWatcher, ReportsPathsAndWatchesNewFolders) {
  test::TempDir dir;
  auto channel = std::make_shared<ChangeChannel>();
  auto watcher = start_folder_watcher(dir.path(), channel);
  ASSERT_TRUE(watcher) << watcher.error().text();
  auto wait_for_path = [&](const fs::path& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
      auto received = channel->receive_for(500ms);
      if (const auto* change = std::get_if<FolderChange>(&received)) {
        for (const auto& p : change->paths) {
          if (p == wanted) return true;
        }
      }
    }
    return false;
  };
  fs::create_directories(dir.path() / "neu");
  EXPECT_TRUE(wait_for_path(dir.path() / "neu"));
  std::ofstream(dir.path() / "neu/a.png") << "x";
  EXPECT_TRUE(wait_for_path(dir.path() / "neu/a.png"));
  watcher->reset();
  EXPECT_TRUE(std::holds_alternative<ChangeChannel::Closed>(channel->receive_for(kBound)) || channel->closed());
}

TEST(FolderWatcher, DecodesDirectoryChangeRecords) {
  // Two records, "a" added and "b\c" renamed, then one that overruns the buffer.
  const unsigned char data[] = {
      16, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0,                   // next 16, action 1, 2 bytes
      0,  0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0, 'b', 0, '\\', 0, 'c', 0,        // last record
  };
  auto records = decode_notify_records(data, sizeof data);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].action, 1u);
  EXPECT_EQ(records[0].name, u"a");
  EXPECT_EQ(records[1].action, 4u);
  EXPECT_EQ(records[1].name, u"b\\c");
  const unsigned char overrun[] = {0, 0, 0, 0, 1, 0, 0, 0, 200, 0, 0, 0, 'a', 0};
  EXPECT_TRUE(decode_notify_records(overrun, sizeof overrun).empty());
}

}  // namespace
}  // namespace veltro::library
