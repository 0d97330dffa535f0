#include "detect/fenced_fs.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

TEST(FencedDetectFs, AnswersInsideItsFolderAndNothingOutside) {
  test::TempDir dir;
  const fs::path root = dir.path() / "test";
  fs::create_directories(root / "bin");
  std::ofstream(root / "bin" / "blender") << "#!/bin/sh\n";
  // A sibling whose name starts like the folder's is outside.
  fs::create_directories(dir.path() / "test-other");
  std::ofstream(dir.path() / "test-other" / "blender") << "x";

  const auto fenced = fenced_detect_fs(root);
  EXPECT_TRUE(fenced->fs_exists(root / "bin" / "blender"));
  EXPECT_TRUE(fenced->fs_is_dir(root / "bin"));
  EXPECT_EQ(fenced->fs_read_text(root / "bin" / "blender"), "#!/bin/sh\n");
  EXPECT_EQ(fenced->fs_list_dir(root / "bin"), std::vector<fs::path>{root / "bin" / "blender"});
  EXPECT_TRUE(fenced->fs_is_dir(root));

  // The machine's places and ways out of the folder are not seen, though they exist.
  for (const fs::path& outside : {fs::path("/usr/bin/sh"), fs::path("/bin/sh"), dir.path() / "test-other" / "blender",
                                  root / ".." / "test-other" / "blender", fs::path("bin/blender")}) {
    SCOPED_TRACE(outside.string());
    EXPECT_FALSE(fenced->fs_exists(outside));
    EXPECT_FALSE(fenced->fs_read_text(outside));
  }
  EXPECT_FALSE(fenced->fs_is_dir("/usr/share/applications"));
  EXPECT_TRUE(fenced->fs_list_dir("/usr/share/applications").empty());
  EXPECT_TRUE(fenced->fs_list_dir(dir.path()).empty());

  // A folder given with a trailing separator fences the same.
  const auto trailing = fenced_detect_fs(root.string() + "/");
  EXPECT_TRUE(trailing->fs_exists(root / "bin" / "blender"));
  EXPECT_FALSE(trailing->fs_exists(dir.path() / "test-other" / "blender"));
}

}  // namespace
}  // namespace veltro
