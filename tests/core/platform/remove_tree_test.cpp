/*
 * Checks removal of a folder tree that holds read-only entries and links leading out of it. Some
 * tests run the real removal on a prepared tree; the last one scripts the errors of each attempt
 * through hooks and counts the calls. The prepared tree has a sibling folder outside the removed
 * root, and its files show whether a link was followed.
 */
#include "platform/remove_tree.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"

namespace veltro::platform {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// symlink_status reads the entry itself, so a link would report its own mode and not that of its
// target.
fs::perms mode(const fs::path& path) { return fs::symlink_status(path).permissions() & fs::perms::mask; }

// staging/
//   bin/app.exe (r--r--r--), bin/lib/deep/data.bin (r--), bin/lib and bin/lib/deep (r-x)
//   share/link -> outside folder, share/file-link -> outside read-only file
struct Tree {
  // Has to be declared after the TempDir it sits in: destruction runs in reverse, so the write
  // bits are back before the temporary folder is cleaned up.
  explicit Tree(const fs::path& base) : root(base / "staging"), outside(base / "outside") {
    write(root / "bin" / "app.exe", "exe");
    write(root / "bin" / "lib" / "deep" / "data.bin", "data");
    write(outside / "keep.txt", "bleibt");
    write(outside / "readonly.txt", "bleibt auch");
    fs::permissions(outside / "readonly.txt", fs::perms::owner_read);
    fs::create_directories(root / "share");
    fs::create_directory_symlink(outside, root / "share" / "link");
    fs::create_symlink(outside / "readonly.txt", root / "share" / "file-link");
    // Marks are set last because a folder without its write bit takes no new entries from an
    // ordinary user. For the same reason data.bin cannot be unlinked from deep until deep is
    // writable again.
    fs::permissions(root / "bin" / "app.exe",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(root / "bin" / "lib" / "deep" / "data.bin", fs::perms::owner_read);
    fs::permissions(root / "bin" / "lib" / "deep", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(root / "bin" / "lib", fs::perms::owner_read | fs::perms::owner_exec);
  }
  ~Tree() {
    // Let the fixture's own clean-up through whatever a failed test left.
    clear_read_only_tree(root.parent_path());
  }
  fs::path root;
  fs::path outside;
};

TEST(RemoveTree, RemovesANestedReadOnlyTreeButNotWhatItsLinksPointTo) {
  test::TempDir dir;
  Tree tree(dir.path());
  ASSERT_TRUE(remove_tree(tree.root));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree.root)));
  EXPECT_TRUE(fs::is_regular_file(tree.outside / "keep.txt"));
  EXPECT_TRUE(fs::is_regular_file(tree.outside / "readonly.txt"));
}

TEST(RemoveTree, AMissingFolderIsNoError) {
  test::TempDir dir;
  EXPECT_TRUE(remove_tree(dir.path() / "gibt-es-nicht"));
  // Here the parent is missing as well, which must count as already removed just like a missing
  // last component.
  EXPECT_TRUE(remove_tree(dir.path() / "gibt-es-nicht" / "auch-nicht"));
}

TEST(RemoveTree, ClearingReadOnlyMarksKeepsOtherBitsAndNeverFollowsLinks) {
  test::TempDir dir;
  Tree tree(dir.path());
  clear_read_only_tree(tree.root);
  using P = fs::perms;
  // Only the owner's write bit is added: 0444 becomes 0644, 0400 becomes 0600, and the folders go
  // from 0500 to 0700.
  EXPECT_EQ(mode(tree.root / "bin" / "app.exe"),
            P::owner_read | P::owner_write | P::group_read | P::others_read);
  EXPECT_EQ(mode(tree.root / "bin" / "lib" / "deep" / "data.bin"), P::owner_read | P::owner_write);
  EXPECT_EQ(mode(tree.root / "bin" / "lib"), P::owner_all);
  EXPECT_EQ(mode(tree.root / "bin" / "lib" / "deep"), P::owner_all);
  // The target of a link inside keeps its mode.
  EXPECT_EQ(mode(tree.outside / "readonly.txt"), P::owner_read);
}

// The removal seam: each call answers the next scripted error, or removes for
// real once the script is used up.
struct ScriptedRemoval {
  // One entry per removal call, in order. An empty entry inside the script also lets that call
  // remove for real.
  std::vector<std::optional<OsError>> script;
  std::size_t removals = 0;
  // Records the folder of each call that clears marks, so a test can check both how often it
  // happened and on which path.
  std::vector<fs::path> cleared;

  detail::RemoveTreeHooks hooks() {
    // The real hooks are copied into both lambdas, but the counters are reached through this, so
    // the object must stay in place while the hooks are in use.
    detail::RemoveTreeHooks real = detail::default_remove_tree_hooks();
    return detail::RemoveTreeHooks{[this, real](const fs::path& folder) -> tl::expected<void, OsError> {
                                     const std::size_t call = removals++;
                                     // The size check comes first so that the script is not read
                                     // past its end. With {denied, missing}, call 0 answers
                                     // EACCES, call 1 ENOENT, and a call 2 would really delete.
                                     if (call < script.size() && script[call])
                                       return tl::unexpected(*script[call]);
                                     return real.remove_all(folder);
                                   },
                                   [this, real](const fs::path& folder) {
                                     cleared.push_back(folder);
                                     real.clear_read_only(folder);
                                   }};
  }
};

TEST(RemoveTree, ASecondAttemptFollowsOnlyAFailureOtherThanNotFound) {
  const OsError denied = OsError::from_errno(EACCES);
  const OsError busy = OsError::from_errno(EBUSY);
  const OsError missing = OsError::from_errno(ENOENT);
  struct Case {
    std::string name;
    std::vector<std::optional<OsError>> script;
    std::size_t removals;
    bool cleared;
    std::optional<OsError> error;  // the IoError's source, when it fails
  };
  // ENOENT ends the work as a success at either attempt. When both attempts fail, the second error
  // is reported: denied then busy gives busy. A scripted ENOENT deletes nothing, so the tree is
  // still on disk in those cases and its absence is not checked.
  const std::vector<Case> cases = {
      {"erster Versuch gelingt", {}, 1, false, std::nullopt},
      {"Ordner fehlt", {missing}, 1, false, std::nullopt},
      {"zweiter Versuch gelingt", {denied}, 2, true, std::nullopt},
      {"verschwindet dazwischen", {denied, missing}, 2, true, std::nullopt},
      {"beide scheitern", {denied, busy}, 2, true, busy},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    Tree tree(dir.path());
    // Fresh counters and a fresh tree for each case, since the case before may have deleted or
    // changed its own.
    ScriptedRemoval removal{c.script, 0, {}};
    auto result = detail::remove_tree(tree.root, removal.hooks());
    EXPECT_EQ(removal.removals, c.removals) << c.name;
    EXPECT_EQ(removal.cleared, c.cleared ? std::vector<fs::path>{tree.root} : std::vector<fs::path>{})
        << c.name;
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), (IoError{IoOp::Remove, tree.root, *c.error})) << c.name;
      // The marks were cleared before the second attempt.
      EXPECT_EQ(mode(tree.root / "bin" / "lib"), fs::perms::owner_all) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name;
    }
    EXPECT_TRUE(fs::is_regular_file(tree.outside / "keep.txt")) << c.name;
  }
}

}  // namespace
}  // namespace veltro::platform
