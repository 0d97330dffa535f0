// The last check of an extraction: no link in the staging folder may lead
// out of it, whoever put it there.

#include <gtest/gtest.h>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "install/archive.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

TEST(ExtractedLinks, ALinkOutOfTheStagingFolderFailsTheExtraction) {
  struct Case {
    const char* label;
    fs::path link;    // below the staging folder
    fs::path target;  // relative to the staging folder unless absolute
    bool refused;
  };
  const std::vector<Case> cases = {
      {"out, absolute", "alt/raus", "/etc", true},
      {"out, relative", "alt/tiefer/raus", "../../..", true},
      {"inside", "alt/drin", "../neu.txt", false},
      {"dangling", "alt/nirgends", "../../gibt-es-nicht", false},
  };
  for (const Case& c : cases) {
    test::TempDir work;
    const fs::path staging = work.path() / "staging";
    fs::create_directories((staging / c.link).parent_path());
    fs::create_symlink(c.target, staging / c.link);
    test::write_bytes(work.path() / "a.zip", test::build_zip({test::zip_file("neu.txt", "neu")}));
    auto result = extract_archive(test::request_for(work.path() / "a.zip", staging, ArtifactKind::Zip));
    if (c.refused) {
      ASSERT_FALSE(result) << c.label;
      EXPECT_EQ(result.error(),
                (ArchiveError{ArchiveError::UnsafeEntry{c.link.string(), UnsafeEntryReason::SymlinkEscape}}))
          << c.label;
      EXPECT_FALSE(fs::exists(staging / "neu.txt")) << c.label;
    } else {
      EXPECT_TRUE(result) << c.label;
    }
  }
}

TEST(ExtractedLinks, AStagingFolderThatIsGoneCannotBeChecked) {
  test::TempDir work;
  test::write_bytes(work.path() / "a.zip", test::build_zip({}));
  auto result = extract_archive(test::request_for(work.path() / "a.zip", work.path() / "weg", ArtifactKind::Zip));
  ASSERT_FALSE(result);
  const auto* io = std::get_if<IoError>(&result.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Metadata);
  EXPECT_EQ(io->path, work.path() / "weg");
}

}  // namespace
}  // namespace veltro
