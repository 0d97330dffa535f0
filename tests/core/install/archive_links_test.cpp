// The last check of an extraction: no link in the staging folder may lead
// out of it, whoever put it there.

#include <sys/resource.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "core/util/failing_folder_opener.hpp"
#include "install/archive.hpp"
#include "install/archive_links.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Plants symbolic links in a staging folder before anything runs and expects the ones that lead
// out of it to be refused. The first and the last test go through extract_archive with a valid zip
// that has nothing to do with the links. The two between call check_extracted_links alone, so the
// archive path of their request need not exist. A bad link comes back as UnsafeEntry with its path
// below staging, and a folder that cannot be walked as an IoError with its full path.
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
    // The target is stored as written, so a relative one counts from the link's own folder. From
    // alt/tiefer, "../../.." ends in the work folder above staging, while alt/drin reaches
    // staging/neu.txt, which exists only once the extraction has written it. alt/nirgends also
    // climbs to the work folder but names nothing there, and is expected to pass.
    fs::create_symlink(c.target, staging / c.link);
    test::write_bytes(work.path() / "a.zip", test::build_zip({test::zip_file("neu.txt", "neu")}));
    auto result = extract_archive(test::request_for(work.path() / "a.zip", staging, ArtifactKind::Zip));
    if (c.refused) {
      ASSERT_FALSE(result) << c.label;
      EXPECT_EQ(result.error(),
                (ArchiveError{ArchiveError::UnsafeEntry{c.link.string(), UnsafeEntryReason::SymlinkEscape}}))
          << c.label;
      // The zip itself is harmless and its file was unpacked before the link was judged, so a
      // refusal has to take that file out again.
      EXPECT_FALSE(fs::exists(staging / "neu.txt")) << c.label;
    } else {
      EXPECT_TRUE(result) << c.label;
    }
  }
}

// Few more open files than the process has now, for one scope.
class OpenFileLimit {
 public:
  // RLIMIT_NOFILE bounds the descriptor number, not the count, so the limit is set from the
  // highest number in use. With 9 as the highest and a spare of 4 it becomes 14, which leaves 10
  // to 13 free.
  explicit OpenFileLimit(rlim_t spare) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    rlimit lowered = saved_;
    // Only the soft limit is lowered. The hard one stays as saved, so the destructor can raise the
    // soft limit again without privileges.
    lowered.rlim_cur = static_cast<rlim_t>(highest) + 1 + spare;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(ExtractedLinks, TheCheckWalksTheWholeTreeOrFails) {
  test::TempDir work;
  const fs::path staging = work.path() / "staging";
  // Deeper than the limit below would let a walk keep its folders open.
  fs::path deep = staging;
  // Sixteen levels against four spare descriptors: a walk that keeps one folder open per level
  // runs out before it reaches the link at the bottom.
  for (int i = 0; i < 16; ++i) deep /= "d";
  fs::create_directories(deep);
  fs::create_symlink("/etc", deep / "raus");
  test::write_bytes(work.path() / "datei", "x");

  // A default-made expected<void> counts as success, so the ASSERT_FALSE lines can only pass on
  // results the check has returned.
  tl::expected<void, ArchiveError> walked, not_a_folder;
  {
    // The inner block gives the descriptors back before the assertions run and the work folder is
    // removed.
    OpenFileLimit limit(4);
    walked = check_extracted_links(ExtractContext{test::request_for("/nonexistent", staging, ArtifactKind::Zip)});
    not_a_folder =
        check_extracted_links(ExtractContext{test::request_for("/nonexistent", work.path() / "datei", ArtifactKind::Zip)});
  }
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error(), (ArchiveError{ArchiveError::UnsafeEntry{(deep / "raus").lexically_relative(staging).string(),
                                                                     UnsafeEntryReason::SymlinkEscape}}));
  ASSERT_FALSE(not_a_folder);
  const auto* io = std::get_if<IoError>(&not_a_folder.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->path, work.path() / "datei");
}

// The opener fails for one inner folder while staging itself still opens. The error has to name
// that folder and carry the system's reason. A folder that has vanished is a failure too, since
// nobody can say what it held.
TEST(ExtractedLinks, AFolderThatCannotBeListedFailsTheCheck) {
  const std::vector<std::pair<const char*, std::errc>> failures = {
      {"no access", std::errc::permission_denied},
      {"read error", std::errc::io_error},
      {"gone meanwhile", std::errc::no_such_file_or_directory},
  };
  for (const auto& [label, failure] : failures) {
    SCOPED_TRACE(label);
    test::TempDir work;
    const fs::path staging = work.path() / "staging";
    fs::create_directories(staging / "bin" / "lib");
    test::write_bytes(staging / "bin" / "tool", "x");
    test::FailingFolderOpener opener;
    opener.failures[staging / "bin"] = failure;
    auto checked = check_extracted_links(ExtractContext{test::request_for("/nonexistent", staging, ArtifactKind::Zip)},
                                         opener);
    ASSERT_FALSE(checked);
    const auto* io = std::get_if<IoError>(&checked.error().v);
    ASSERT_NE(io, nullptr) << diagnostic(checked.error());
    EXPECT_EQ(io->op, IoOp::Read);
    EXPECT_EQ(io->path, staging / "bin");
    EXPECT_EQ(io->source, os_error_from(std::make_error_code(failure)));
  }
}

TEST(ExtractedLinks, AStagingFolderThatIsGoneCannotBeChecked) {
  test::TempDir work;
  // An archive without entries gives the extraction no file to write, so the missing staging
  // folder is what it stumbles over.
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
