/*
 * Checks how the platform's known folders become the app's paths, with a fake that serves preset
 * folders. Resolving computes paths and leaves the disk alone; preparing resolves and then creates
 * the logs folder. Both report a missing base folder with the same error, while a missing
 * documents folder has a fallback.
 */
#include "folders.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"

namespace veltro::desktop {
namespace {

using Path = std::optional<std::filesystem::path>;

// An unset member stands for a folder the platform cannot name. The members are public so that a
// test can reset a single one.
class FakeFolders final : public platform::KnownFolders {
 public:
  Path home_, documents_, data_, cache_, config_;
  Path home() const override { return home_; }
  Path documents() const override { return documents_; }
  Path data_home() const override { return data_; }
  Path cache_home() const override { return cache_; }
  Path config_home() const override { return config_; }
};

// Builds names below root and creates none of them. Each folder gets its own name, so a mix-up of
// two shows in the comparisons.
FakeFolders full_set(const std::filesystem::path& root) {
  FakeFolders f;
  f.home_ = root / "home";
  f.documents_ = root / "home" / "Dokumente";
  f.data_ = root / "local";
  f.cache_ = root / "cache";
  f.config_ = root / "roaming";
  return f;
}

TEST(AppPathsFromKnownFolders, BuildsAllSevenFolders) {
  test::TempDir dir;
  const FakeFolders folders = full_set(dir.path());
  const auto app = platform::app_folders(folders);
  ASSERT_TRUE(app);

  auto paths = resolve_app_paths(folders, "/opt/veltro/resources");
  ASSERT_TRUE(paths) << io_error_text(paths.error());
  EXPECT_EQ(paths->data_dir, app->data_dir);
  EXPECT_EQ(paths->config_dir, app->config_dir);
  EXPECT_EQ(paths->cache_dir, app->cache_dir);
  EXPECT_EQ(paths->logs_dir, app->data_dir / "logs");
  EXPECT_EQ(paths->documents_dir, dir.path() / "home" / "Dokumente");
  EXPECT_EQ(paths->home_dir, dir.path() / "home");
  EXPECT_EQ(paths->resource_dir, "/opt/veltro/resources");
  // Resolving creates nothing.
  EXPECT_FALSE(std::filesystem::exists(paths->logs_dir));

  FakeFolders no_documents = folders;
  // Documents is the one folder that may be missing: home takes its place.
  no_documents.documents_.reset();
  auto fallback = resolve_app_paths(no_documents, {});
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->documents_dir, dir.path() / "home");
  EXPECT_TRUE(fallback->resource_dir.empty());
}

TEST(AppPathsFromKnownFolders, MissingBaseFolderIsTheHomeError) {
  Path FakeFolders::*const members[] = {&FakeFolders::home_, &FakeFolders::data_, &FakeFolders::cache_,
                                        &FakeFolders::config_};
  // Each round takes away one base folder from a full set, so the error can come from that folder
  // alone.
  for (auto member : members) {
    FakeFolders folders = full_set("/nirgends");
    (folders.*member).reset();
    // Both functions have the same signature, so one loop holds them to the same error.
    for (auto* build : {&resolve_app_paths, &prepare_app_paths}) {
      auto paths = build(folders, {});
      ASSERT_FALSE(paths);
      EXPECT_EQ(paths.error(), missing_home_error());
      EXPECT_EQ(paths.error().op, IoOp::Metadata);
      EXPECT_FALSE(paths.error().path);
      EXPECT_EQ(paths.error().source.message, "kein Heimatverzeichnis gefunden");
    }
  }
}

TEST(AppPathsFromKnownFolders, PrepareCreatesTheLogsFolder) {
  test::TempDir dir;
  const FakeFolders folders = full_set(dir.path());

  auto created = prepare_app_paths(folders, {});
  ASSERT_TRUE(created) << io_error_text(created.error());
  // The temporary root starts without the data folder, so the parents of logs have to be created
  // as well.
  EXPECT_TRUE(std::filesystem::is_directory(created->logs_dir));

  // An existing folder is used as it is.
  std::ofstream(created->logs_dir / "alt.log") << "x";
  auto again = prepare_app_paths(folders, {});
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::filesystem::exists(again->logs_dir / "alt.log"));

  // A file where the folder should be.
  test::TempDir blocked_root;
  const FakeFolders blocked = full_set(blocked_root.path());
  // Resolving first tells where the logs folder would go, so that a file can be put in its place.
  const auto logs = resolve_app_paths(blocked, {})->logs_dir;
  std::filesystem::create_directories(logs.parent_path());
  // The temporary stream closes at the end of this statement, so the file exists before the next
  // call.
  std::ofstream(logs) << "kein Ordner";
  auto failed = prepare_app_paths(blocked, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().op, IoOp::CreateDir);
  EXPECT_EQ(failed.error().path, logs);
  EXPECT_TRUE(failed.error().source.has_code());
}

}  // namespace
}  // namespace veltro::desktop
