// Settings and state.json saved while the app is killed at each write step:
// the next start finds the old or the new version, whole, and nothing else
// in the folder but leftover temporary files.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/crash/kill_points.hpp"
#include "paths/app_paths.hpp"
#include "settings/settings.hpp"
#include "settings/store.hpp"
#include "state/state.hpp"
#include "core/state/state_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// The folder's entries apart from the temporary files a killed write leaves.
std::set<std::string> lasting_entries(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error code overload, a folder that cannot be opened gives an empty set, so the
  // comparison fails instead of an exception ending the test.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kTempFilePrefix)) names.insert(name);
  }
  return names;
}

TEST(CrashConsistency, SettingsSaveLeavesTheOldOrTheNewSettings) {
  if (!test::kill_points_supported()) GTEST_SKIP() << "no process tracing on this platform";
  test::TempDir dir;
  AppPaths paths;
  paths.data_dir = dir.path() / "data";
  paths.config_dir = dir.path() / "config";
  paths.cache_dir = dir.path() / "cache";
  paths.logs_dir = dir.path() / "logs";
  paths.documents_dir = dir.path() / "docs";
  paths.home_dir = dir.path();
  const fs::path file = paths.config_dir / "settings.json";

  Settings before = default_settings(paths.data_dir, paths.documents_dir);
  before.profile.display_name = "Anna";
  // The two versions differ in a name, a number and a map, so a mixture of old and new values
  // equals neither of them.
  Settings after = before;
  after.profile.display_name = "Jürgen";
  after.downloads.max_parallel = 3;
  after.ui.shortcut_overrides = {{"a", "Alt+A"}, {"b", "Ctrl+B"}};

  bool saw_new = false;
  const std::size_t steps = test::for_each_kill_point(
      [&] {
        // Clears what the previous killed run left, so leftovers cannot build up from point to
        // point.
        fs::remove_all(paths.config_dir);
        ASSERT_TRUE(save_settings(file, before));
      },
      [&] { (void)save_settings(file, after); },
      [&](const test::KillPoint& point) {
        LoadedSettings loaded = load_settings(paths);
        EXPECT_FALSE(loaded.unusable) << "kill point " << point.index;
        const Settings seen = loaded.store.snapshot();
        // Comparing whole settings, not single fields, is what catches a half-written file that
        // still loads.
        const bool is_new = seen == after;
        EXPECT_TRUE(is_new || seen == before) << "kill point " << point.index;
        // The child ignores the result of its save and exits with zero either way, so a save that
        // failed without a kill shows up here.
        if (point.finished) {
          EXPECT_TRUE(is_new);
        }
        saw_new = saw_new || is_new;
        // Holds at every point, not just the last: the settings file must never be missing, even
        // for a moment between two steps.
        EXPECT_EQ(lasting_entries(paths.config_dir), std::set<std::string>{"settings.json"})
            << "kill point " << point.index;
      });
  EXPECT_GT(steps, 0u);
  EXPECT_TRUE(saw_new);
}

TEST(CrashConsistency, StateSaveLeavesTheOldOrTheNewState) {
  if (!test::kill_points_supported()) GTEST_SKIP() << "no process tracing on this platform";
  test::TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path file = state_file_path(data);

  PersistedState before;
  // Sets up an old state with real content, so losing it would differ from both accepted versions.
  before.catalog_highest_sequence = 4;
  before.installations.push_back(test::exe_installation());
  const PersistedState after = test::full_state();

  const std::size_t steps = test::for_each_kill_point(
      [&] {
        fs::remove_all(data);
        // The folder was just removed, so it is made again before the old state is saved into it.
        fs::create_directories(data);
        ASSERT_TRUE(save_state(file, before));
      },
      [&] { (void)save_state(file, after); },
      [&](const test::KillPoint& point) {
        auto seen = load_state(data);
        // Has to be fatal because the lines below dereference the result.
        ASSERT_TRUE(seen) << "kill point " << point.index;
        EXPECT_TRUE(*seen == after || *seen == before) << "kill point " << point.index;
        if (point.finished) {
          EXPECT_EQ(*seen, after);
        }
        // The expected name is taken from the path that was saved to, so the check follows the
        // state file's name if it changes.
        EXPECT_EQ(lasting_entries(data), std::set<std::string>{file.filename().string()})
            << "kill point " << point.index;
      });
  // Guards against a run in which no write was seen and the kill checks proved nothing.
  EXPECT_GT(steps, 0u);
}

}  // namespace
}  // namespace veltro
