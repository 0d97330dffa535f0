// An install's swap into its target killed at each write step (journal,
// moves, state.json, removal of the old copy): after the recovery of the next
// start the target holds the old or the new installation whole, nothing of
// the swap lies beside it, the staging area is empty and state.json records
// the installation only when the new one is in place.

#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "core/crash/kill_points.hpp"
#include "core/install/swap_fixture.hpp"
#include "install/recovery.hpp"
#include "install/swap.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

bool recorded(const PersistedState& state, const std::string& id) {
  for (const auto& i : state.installations) {
    if (i.id == id) return true;
  }
  return false;
}

TEST(CrashConsistency, InstallSwapKilledAnywhereRecoversToTheOldOrTheNewInstallation) {
  if (!test::kill_points_supported()) GTEST_SKIP() << "no process tracing on this platform";
  spdlog::set_level(spdlog::level::off);
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing an installation" : "a first installation");
    const std::string old_content = replace ? "old" : "";
    std::optional<test::SwapFixture> f;
    bool saw_new = false;
    const std::size_t steps = test::for_each_kill_point(
        [&] {
          f.reset();
          f.emplace();
          if (replace) f->install_old();
        },
        [&] {
          auto hooks = detail::default_swap_hooks();
          hooks.program_running = [](const fs::path&) { return false; };
          if (!detail::commit_staged_install(f->context(), f->record(), f->staging, f->installation(),
                                                       hooks))
            std::_Exit(3);
        },
        [&](const test::KillPoint& point) {
          SCOPED_TRACE("kill point " + std::to_string(point.index));
          auto loaded = load_state(f->state_path.parent_path());
          ASSERT_TRUE(loaded);
          StateStore state(state_file_path(f->state_path.parent_path()), *loaded);
          ASSERT_TRUE(recover_interrupted_installs(f->root, state));

          const std::string content = f->target_content();
          EXPECT_TRUE(content == old_content || content == "new") << content;
          if (fs::exists(f->target.parent_path())) {
            const std::set<std::string> expected =
                content.empty() ? std::set<std::string>{} : std::set<std::string>{"5.2.3"};
            EXPECT_EQ(f->siblings(), expected);
          }
          EXPECT_TRUE(f->staging_entries().empty());
          EXPECT_FALSE(fs::exists(f->journal()));
          auto reread = load_state(f->state_path.parent_path());
          ASSERT_TRUE(reread);
          const bool is_recorded = recorded(*reread, "veltro:krita:5.2.3");
          if (is_recorded) {
            EXPECT_EQ(content, "new");
          }
          if (point.finished) {
            EXPECT_TRUE(is_recorded);
          }
          saw_new = saw_new || is_recorded;
        });
    f.reset();
    EXPECT_GT(steps, 3u);
    EXPECT_TRUE(saw_new);
  }
}

}  // namespace
}  // namespace veltro
