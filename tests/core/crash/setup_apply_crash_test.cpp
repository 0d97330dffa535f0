// A setup apply killed at each write step, journal and backups included:
// after the recovery of the next start the user's folders are exactly as
// before, or exactly as the finished apply leaves them, with nothing of the
// interrupted run left behind.

#include <optional>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "core/crash/kill_points.hpp"
#include "core/setup/setup_fakes.hpp"
#include "setup/recover.hpp"

namespace veltro {
namespace {

using test::put_file;
using Action = FileDecision::Action;

// Every kind of journaled change: new files in new folders, an update and an
// overwrite with backups, a keep-both copy and a registered font.
void arrange(test::PlanFixture& f, SetupApplyReq& req) {
  f.component("all");
  put_file(f.root() / "brushes/b.txt", "old brush");
  put_file(f.root() / "c.txt", "user c");
  put_file(f.root() / "d.txt", "user d");
  f.file("all", "palettes/x/a.gpl", std::string(20000, 'a'));
  f.file("all", "brushes/b.txt", "new b", Action::Update);
  const PlannedOperation& c = f.file("all", "c.txt", "new c", Action::Conflict);
  const PlannedOperation& d = f.file("all", "d.txt", "new d", Action::Conflict);
  f.file("all", "Brand.ttf", "font", Action::Create, RootKind::UserFonts);
  f.font("all", "Brand.ttf", "Brand Sans");
  req.resolutions[c.decision.conflict_id] = ConflictChoice::Overwrite;
  req.resolutions[d.decision.conflict_id] = ConflictChoice::KeepBoth;
}

TEST(CrashConsistency, SetupApplyKilledAnywhereRecoversToTheOldOrTheNewFiles) {
  if (!test::kill_points_supported()) GTEST_SKIP() << "no process tracing on this platform";
  spdlog::set_level(spdlog::level::off);

  // The finished apply, for the new state.
  std::map<std::string, std::string> old_tree;
  std::map<std::string, std::string> new_tree;
  std::map<std::string, std::string> new_fonts;
  {
    test::PlanFixture f;
    SetupApplyReq req;
    arrange(f, req);
    old_tree = test::tree_of(f.root());
    ASSERT_TRUE(f.apply(req));
    new_tree = test::tree_of(f.root());
    new_fonts = test::tree_of(f.fonts_root());
  }
  ASSERT_NE(old_tree, new_tree);

  std::optional<test::PlanFixture> f;
  SetupApplyReq req;
  bool saw_new = false;
  const std::size_t steps = test::for_each_kill_point(
      [&] {
        f.reset();
        f.emplace();
        req = {};
        arrange(*f, req);
      },
      [&] {
        if (!f->apply(req)) std::_Exit(3);
      },
      [&](const test::KillPoint& point) {
        SCOPED_TRACE("kill point " + std::to_string(point.index));
        test::FakeFonts fonts;
        (void)recover_interrupted_setups(f->setup_dir(), fonts);
        EXPECT_TRUE(f->names("journal").empty());
        const auto tree = test::tree_of(f->root());
        if (tree == new_tree) {
          saw_new = true;
          EXPECT_EQ(f->names("manifests").size(), 1u);
          EXPECT_EQ(test::tree_of(f->fonts_root()), new_fonts);
        } else {
          EXPECT_EQ(tree, old_tree);
          EXPECT_FALSE(point.finished);
          EXPECT_TRUE(f->names("manifests").empty());
          EXPECT_TRUE(f->names("backups").empty());
          EXPECT_TRUE(test::tree_of(f->fonts_root()).empty());
        }
        EXPECT_EQ(recover_interrupted_setups(f->setup_dir(), fonts), 0u);
      });
  f.reset();
  EXPECT_GT(steps, 10u);
  EXPECT_TRUE(saw_new);
}

}  // namespace
}  // namespace veltro
