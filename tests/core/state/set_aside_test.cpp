/*
 * Checks that a damaged file is renamed within its folder to a name ending in a number taken from
 * the clock, and that a missing file gives an error naming the source path.
 */
#include "state/set_aside.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"

namespace veltro {
namespace {

TEST(SetAsideCorruptFile, RenamesBesideTheOriginalAndReplacesAnOlderCopy) {
  test::TempDir dir;
  const auto file = dir.path() / "state.json";
  // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
  // rename.
  std::ofstream(file) << "{kaputt";
  auto moved = set_aside_corrupt_file(file);
  ASSERT_TRUE(moved) << io_error_text(moved.error());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(moved->parent_path(), dir.path());
  EXPECT_EQ(moved->filename().string().rfind("state.json.corrupt-", 0), 0u);
  const auto stamp = moved->filename().string().substr(std::string("state.json.corrupt-").size());
  EXPECT_GT(std::stoll(stamp), 1700000000);

  // A second damaged file in the same second replaces the first copy.
  std::ofstream(file) << "zweites";
  auto again = set_aside_corrupt_file(file);
  ASSERT_TRUE(again);
  std::ifstream in(*again);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  // If the clock moved on between the calls, the names differ and there is no replacement to
  // check.
  if (*again == *moved) {
    EXPECT_EQ(content, "zweites");
  }
}

TEST(SetAsideCorruptFile, MissingFileFailsWithRenameAndThePath) {
  test::TempDir dir;
  const auto file = dir.path() / "fehlt.json";
  auto moved = set_aside_corrupt_file(file);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().op, IoOp::Rename);
  // The error names the file to be moved, not the target name.
  EXPECT_EQ(moved.error().path, file);
  EXPECT_EQ(moved.error().source.kind, OsErrorKind::NotFound);
}

}  // namespace
}  // namespace veltro
