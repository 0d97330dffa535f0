// A library sidecar saved while the app is killed at each write step: the
// next scan reads the old or the new metadata, whole.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "core/crash/kill_points.hpp"
#include "core/temp_dir.hpp"
#include "library/sidecar.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;

// Saving happens in the second callable and checking in the third, so the checks read only what
// reached the disk.
TEST(CrashConsistency, SidecarSaveLeavesTheOldOrTheNewMetadata) {
  if (!test::kill_points_supported()) GTEST_SKIP() << "no process tracing on this platform";
  spdlog::set_level(spdlog::level::off);
  test::TempDir tmp;
  const fs::path root = tmp.path() / "Bibliothek";
  const std::string rel = "Logos/marke.svg";

  SidecarMeta old_meta;
  old_meta.title = "Marke";
  old_meta.tags = {"logo"};
  old_meta.created_at = "2026-01-01T00:00:00Z";
  old_meta.updated_at = "2026-01-01T00:00:00Z";
  SidecarMeta new_meta = old_meta;
  new_meta.title = "Marke 2026";
  new_meta.tags = {"logo", "neu", "frühling"};
  // Together with the longer title and tags this makes the two versions differ widely, so a
  // mixture of both would equal neither.
  new_meta.notes = std::string(20000, 'n');  // more than one write of the file
  new_meta.status = MetaStatus::Approved;
  new_meta.updated_at = "2026-03-01T00:00:00Z";
  const SidecarFile before = sidecar_file_from_meta("e1", old_meta, std::nullopt);
  const SidecarFile after = sidecar_file_from_meta("e1", new_meta, std::string(64, 'a'));

  bool saw_new = false;
  const std::size_t steps = test::for_each_kill_point(
      [&] {
        // Starts from an empty library and the old sidecar, so leftovers of an interrupted save
        // cannot influence the next one.
        fs::remove_all(root);
        fs::create_directories(root / "Logos");
        std::ofstream(root / rel) << "<svg/>";
        ASSERT_TRUE(write_sidecar(root, rel, before));
      },
      [&] {
        // _Exit ends the process without destructors or exit handlers; the code 3 marks a save
        // that failed by itself.
        if (!write_sidecar(root, rel, after)) std::_Exit(3);
      },
      [&](const test::KillPoint& point) {
        // A sidecar that is missing or unreadable fails here, before the comparison.
        auto seen = load_sidecar(root, rel);
        ASSERT_TRUE(seen) << "kill point " << point.index;
        EXPECT_TRUE(*seen == before || *seen == after) << "kill point " << point.index;
        // Once the save has run to its end, the old metadata is no longer an acceptable answer.
        if (point.finished) {
          EXPECT_EQ(*seen, after);
        }
        saw_new = saw_new || *seen == after;
      });
  // Without these two checks the test would also pass if no step was visited or no save took
  // effect.
  EXPECT_GT(steps, 0u);
  EXPECT_TRUE(saw_new);
}

}  // namespace
}  // namespace veltro::library
