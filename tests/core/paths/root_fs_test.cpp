// The file-system layer of the relative-path rules: first against the fake
// probe (junctions, cloud placeholders, races, injected failures), then
// against the real file system in a fresh temporary folder.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/paths/fake_fs.hpp"
#include "paths/rel_path.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using fake::FakeFs;

// A file where a folder is needed is reported with this custom error and not with one made from
// errno. The fake and the real file system tests expect the same value.
const OsError kFileInTheWay =
    OsError::custom(OsErrorKind::AlreadyExists, "an dieser Stelle liegt eine Datei");

// tl::unexpected converts to a RootResult of any value type, so the two helpers serve both as
// table entries and as the right side of a comparison.
tl::unexpected<RootPathError> path_error(RelPathError e) { return tl::unexpected(RootPathError{e}); }
tl::unexpected<RootPathError> io_error(IoOp op, const fs::path& p, OsError e) {
  return tl::unexpected(RootPathError{IoError{op, p, std::move(e)}});
}

// --- Fake probe ----------------------------------------------------------------

// /lib is the root. Inside it: folders a/b, a file, a junction and a symbolic
// link that both point back into the root, a cloud placeholder folder and file.
class FakeRootTest : public ::testing::Test {
 protected:
  FakeRootTest() {
    fs_.add_dir("/lib/a/b");
    fs_.add_file("/lib/a/file.txt");
    fs_.add_junction("/lib/j", "/lib/a");
    fs_.add_symlink("/lib/a/s", "/lib/a/b");
    // Placeholders stand beside the links because the rules must tell them apart: the tests expect
    // passage through a placeholder folder and refusal at a junction.
    fs_.add_placeholder_dir("/lib/cloud");
    fs_.add_dir("/lib/cloud/inner");
    fs_.add_placeholder_file("/lib/cloud.txt");
    fs_.add_dir("/lib/.hidden");
    fs_.add_dir("/lib/denied");
    // Reading this entry fails with a real error, which must not be mistaken for a missing entry.
    fs_.fail_attributes("/lib/denied/x", OsError::from_errno(EACCES));
    fs_.add_dir("/elsewhere/etc");
    // A second spelling of the root that is itself a link. Tests that use it as the root show that
    // the root may be a link while the entries below it may not.
    fs_.add_symlink("/lnk", "/lib");
    // Unlike the junction and the link above, this one leads out of the root, so resolving it must
    // end in Escapes.
    fs_.add_symlink("/lib/out", "/elsewhere");
  }

  FakeFs fs_;
};

std::optional<RootPathError> failure(const RootResult<void>& result) {
  if (result) return std::nullopt;
  return result.error();
}

struct NoLinksCase {
  const char* label;
  fs::path path;
  std::optional<RootPathError> expected;
};

// The path is compared with the root as text, and the components below the root are then examined
// one after the other. The walk ends successfully at the first missing entry, since nothing below
// it can be a link. A link is refused even if it points back into the root. Dot and parent
// components give Escapes without being resolved, also behind a missing name. A read failure names
// the entry that failed, /lib/denied/x, and not the full path asked for.
TEST_F(FakeRootTest, EnsureNoLinks) {
  const std::vector<NoLinksCase> cases = {
      {"the root itself", "/lib", std::nullopt},
      {"missing directly below the root", "/lib/missing", std::nullopt},
      {"missing in the middle", "/lib/a/missing/deeper/x.txt", std::nullopt},
      {"missing at the end", "/lib/a/b/new.txt", std::nullopt},
      {"existing file", "/lib/a/file.txt", std::nullopt},
      {"trailing separator", "/lib/a/b/", std::nullopt},
      {"hidden name is a plain name", "/lib/.hidden/x", std::nullopt},
      {"through a cloud placeholder folder", "/lib/cloud/inner/x", std::nullopt},
      {"a cloud placeholder file", "/lib/cloud.txt", std::nullopt},
      {"junction back into the root", "/lib/j", RootPathError{RelPathError::LinkInPath}},
      {"through a junction", "/lib/j/b/x", RootPathError{RelPathError::LinkInPath}},
      {"through a symbolic link", "/lib/a/s/x", RootPathError{RelPathError::LinkInPath}},
      {"outside the root", "/elsewhere/etc", RootPathError{RelPathError::Escapes}},
      {"root name is only a prefix", "/library/x", RootPathError{RelPathError::Escapes}},
      {"parent of the root", "/", RootPathError{RelPathError::Escapes}},
      {"parent traversal", "/lib/a/../../elsewhere", RootPathError{RelPathError::Escapes}},
      {"parent traversal behind a missing name", "/lib/missing/../../elsewhere",
       RootPathError{RelPathError::Escapes}},
      {"dot component", "/lib/./a", RootPathError{RelPathError::Escapes}},
      {"unreadable entry", "/lib/denied/x/y",
       RootPathError{IoError{IoOp::Metadata, "/lib/denied/x", OsError::from_errno(EACCES)}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure(ensure_no_links("/lib", c.path, fs_)), c.expected) << c.label;
  }
}

// /lnk is a link, yet it passes as the root. The caller chooses the root, and the rule covers only
// what lies below it.
TEST_F(FakeRootTest, EnsureNoLinksDoesNotExamineTheRoot) {
  EXPECT_TRUE(ensure_no_links("/lnk", "/lnk/a/b", fs_).has_value());
  // Also with a trailing separator on the root.
  EXPECT_TRUE(ensure_no_links("/lib/", "/lib/a", fs_).has_value());
}

struct ResolveCase {
  const char* label;
  fs::path root;
  fs::path path;
  RootResult<fs::path> expected;
};

TEST_F(FakeRootTest, ResolveInRoot) {
  const std::string long_tail = std::string(200, 'x') + "/" + std::string(200, 'y');
  const std::vector<ResolveCase> cases = {
      {"nothing below the root exists", "/lnk", "/lnk/x/y/z", fs::path("/lib/x/y/z")},
      {"existing part canonicalised", "/lnk", "/lnk/a/b/new.txt", fs::path("/lib/a/b/new.txt")},
      {"junction back into the root", "/lib", "/lib/j/b", fs::path("/lib/a/b")},
      {"the root itself", "/lnk", "/lnk", fs::path("/lib")},
      {"trailing separator", "/lib", "/lib/new/", fs::path("/lib/new")},
      {"long path inside a short root", "/lib", "/lib/" + long_tail, fs::path("/lib/" + long_tail)},
      {"link to the outside", "/lib", "/lib/out/etc", path_error(RelPathError::Escapes)},
      {"link to the outside, missing tail", "/lib", "/lib/out/new/x", path_error(RelPathError::Escapes)},
      {"existing parent traversal", "/lib", "/lib/a/../../elsewhere", path_error(RelPathError::Escapes)},
      // The names put back after the walk up are not resolved again; a ".."
      // among them would lead outside the root.
      {"parent traversal behind a missing name", "/lib", "/lib/missing/../../elsewhere/etc",
       path_error(RelPathError::Escapes)},
      {"missing name then parent", "/lib", "/lib/missing/..", path_error(RelPathError::Escapes)},
      {"missing name then dot", "/lib", "/lib/missing/.", path_error(RelPathError::Escapes)},
      {"root missing", "/nope", "/nope/x", io_error(IoOp::Metadata, "/nope", OsError::from_errno(ENOENT))},
      {"no ancestor exists", "/lib", "x/y", io_error(IoOp::Metadata, "x/y", OsError::from_errno(ENOENT))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_in_root(c.root, c.path, fs_), c.expected) << c.label;
  }
}

// The walk goes up only while entries are missing. Here y and x are absent, but /lib/a exists and
// cannot be resolved, so its error is returned. Going on to /lib would hide the failure and leave
// /lib/a unresolved in the result.
TEST_F(FakeRootTest, ResolveInRootReportsTheAncestorThatFails) {
  fs_.fail_canonicalize("/lib/a", OsError::from_errno(EACCES));
  EXPECT_EQ(resolve_in_root("/lib", "/lib/a/x/y", fs_),
            io_error(IoOp::Metadata, "/lib/a", OsError::from_errno(EACCES)));
  fs_.fail_canonicalize("/lib", OsError::from_errno(EIO));
  EXPECT_EQ(resolve_in_root("/lib", "/lib/b", fs_),
            io_error(IoOp::Metadata, "/lib", OsError::from_errno(EIO)));
}

struct CreateCase {
  const char* label;
  std::string rel;
  RootResult<fs::path> expected;
  // Folders newly made by the call, in order; existing ones do not appear.
  std::vector<fs::path> created;
};

// The text rules run before any folder is made, so "n/../m" leaves no n behind. After that the
// folders are taken one by one: an existing folder is kept, a missing one is created, and a link
// or a file ends the call. The error for a/file.txt/n names the file in the way and not the folder
// wanted below it.
TEST_F(FakeRootTest, CreateDirsInRoot) {
  const std::vector<CreateCase> cases = {
      {"nested", "x/y/z", fs::path("/lib/x/y/z"), {"/lib/x", "/lib/x/y", "/lib/x/y/z"}},
      {"backslashes", "p\\q", fs::path("/lib/p/q"), {"/lib/p", "/lib/p/q"}},
      {"existing folders kept", "a/b/n", fs::path("/lib/a/b/n"), {"/lib/a/b/n"}},
      {"all exist", "a/b", fs::path("/lib/a/b"), {}},
      {"through a cloud placeholder folder", "cloud/n", fs::path("/lib/cloud/n"), {"/lib/cloud/n"}},
      {"junction", "j/n", path_error(RelPathError::LinkInPath), {}},
      {"symbolic link", "a/s", path_error(RelPathError::LinkInPath), {}},
      {"file in the way", "a/file.txt/n", io_error(IoOp::CreateDir, "/lib/a/file.txt", kFileInTheWay), {}},
      {"cloud placeholder file in the way",
       "cloud.txt",
       io_error(IoOp::CreateDir, "/lib/cloud.txt", kFileInTheWay),
       {}},
      {"text rule", "n/../m", path_error(RelPathError::ParentTraversal), {}},
      {"unreadable entry",
       "denied/x/y",
       io_error(IoOp::Metadata, "/lib/denied/x", OsError::from_errno(EACCES)),
       {}},
  };
  for (const auto& c : cases) {
    // Each row works on its own copy, so created() lists the folders of this row alone and no row
    // finds folders made by an earlier one.
    FakeFs probe = fs_;
    EXPECT_EQ(create_dirs_in_root("/lib", c.rel, probe), c.expected) << c.label;
    EXPECT_EQ(probe.created(), c.created) << c.label;
  }
}

// Empty text means the root itself here, and it comes back even though /nope does not exist.
// prepare_target_in_root refuses empty text, because a file needs a name.
TEST_F(FakeRootTest, CreateDirsWithEmptyTextReturnsTheRootUnexamined) {
  EXPECT_EQ(create_dirs_in_root("/nope", "", fs_), fs::path("/nope"));
  EXPECT_TRUE(fs_.created().empty());
}

// A missing root is not created along the way. Folders are made one level at a time, so the first
// one already fails for want of its parent.
TEST_F(FakeRootTest, CreateDirsUnderMissingRootFailsOnTheFirstFolder) {
  EXPECT_EQ(create_dirs_in_root("/nope", "a/b", fs_),
            io_error(IoOp::CreateDir, "/nope/a", OsError::from_errno(ENOENT)));
}

// Nothing is rolled back: p stays although q could not be made. A caller must expect a partial
// chain of folders after an error.
TEST_F(FakeRootTest, CreateDirsKeepsFoldersMadeBeforeAFailure) {
  fs_.fail_create("/lib/p/q", OsError::from_errno(EACCES));
  EXPECT_EQ(create_dirs_in_root("/lib", "p/q/r", fs_),
            io_error(IoOp::CreateDir, "/lib/p/q", OsError::from_errno(EACCES)));
  EXPECT_TRUE(fs_.exists("/lib/p"));
  EXPECT_FALSE(fs_.exists("/lib/p/q"));
}

TEST_F(FakeRootTest, CreateDirsAcceptsAFolderAnotherProcessMadeFirst) {
  // The hook adds the folder after it was found missing and before it is created, so creating it
  // fails because it already exists. That counts as success as long as a real folder is there.
  // Only s is then listed as created by this call.
  fs_.before_create = [this](const fs::path& p) {
    if (p == "/lib/r") fs_.add_dir(p);
  };
  EXPECT_EQ(create_dirs_in_root("/lib", "r/s", fs_), fs::path("/lib/r/s"));
  EXPECT_EQ(fs_.created(), std::vector<fs::path>{"/lib/r/s"});
}

TEST_F(FakeRootTest, CreateDirsRefusesALinkPutInPlaceOfANewFolder) {
  // The new folder is swapped for a junction right after it was made. Each folder must therefore
  // be examined again after its creation; without that step, s would be made inside /elsewhere.
  fs_.after_create = [this](const fs::path& p) {
    if (p == "/lib/r") {
      fs_.remove(p);
      fs_.add_junction(p, "/elsewhere");
    }
  };
  EXPECT_EQ(create_dirs_in_root("/lib", "r/s", fs_), path_error(RelPathError::LinkInPath));
  EXPECT_FALSE(fs_.exists("/elsewhere/s"));
}

TEST_F(FakeRootTest, CreateDirsResolvesTheFolderAtTheEnd) {
  // The final containment test runs once the folders exist; its failure is the result.
  fs_.fail_canonicalize("/lib/n", OsError::from_errno(EIO));
  EXPECT_EQ(create_dirs_in_root("/lib", "n", fs_),
            io_error(IoOp::Metadata, "/lib/n", OsError::from_errno(EIO)));
}

struct PrepareCase {
  const char* label;
  std::string rel;
  RootResult<fs::path> expected;
  std::vector<fs::path> created;
};

// The folders above the target are created, but the target itself is not, so x/y/t.txt lists two
// folders. The last component may be missing or an existing file but not a link, since writing
// would follow it. The whole text is checked beforehand: x/NUL.txt fails without leaving x behind.
TEST_F(FakeRootTest, PrepareTargetInRoot) {
  const std::vector<PrepareCase> cases = {
      {"nested target", "x/y/t.txt", fs::path("/lib/x/y/t.txt"), {"/lib/x", "/lib/x/y"}},
      {"one component", "t.txt", fs::path("/lib/t.txt"), {}},
      {"existing file", "a/file.txt", fs::path("/lib/a/file.txt"), {}},
      {"empty", "", path_error(RelPathError::Empty), {}},
      {"target is a junction", "j", path_error(RelPathError::LinkInPath), {}},
      {"target is a symbolic link", "a/s", path_error(RelPathError::LinkInPath), {}},
      {"folder is a junction", "j/t.txt", path_error(RelPathError::LinkInPath), {}},
      {"device name", "x/NUL.txt", path_error(RelPathError::ReservedName), {}},
  };
  for (const auto& c : cases) {
    FakeFs probe = fs_;
    EXPECT_EQ(prepare_target_in_root("/lib", c.rel, probe), c.expected) << c.label;
    EXPECT_EQ(probe.created(), c.created) << c.label;
  }
}

// The check combines both views of a path. Resolving alone would accept /lib/j/x, whose junction
// stays inside the root, so the link walk has to refuse it. The link walk alone does not examine
// the root, so the missing /nope shows up only when it is resolved. Folders on the way to the file
// need not exist.
TEST_F(FakeRootTest, EnsurePathInRoot) {
  EXPECT_TRUE(ensure_path_in_root("/lib", "/lib/a/new.txt", fs_).has_value());
  EXPECT_TRUE(ensure_path_in_root("/lib", "/lib/missing/new.txt", fs_).has_value());
  EXPECT_EQ(ensure_path_in_root("/lib", "/lib/j/x", fs_), path_error(RelPathError::LinkInPath));
  EXPECT_EQ(ensure_path_in_root("/lib", "/elsewhere/x", fs_), path_error(RelPathError::Escapes));
  EXPECT_EQ(ensure_path_in_root("/nope", "/nope/x", fs_),
            io_error(IoOp::Metadata, "/nope", OsError::from_errno(ENOENT)));
}

// --- Real file system -------------------------------------------------------------

class RealRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltro-paths-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a buffer it may change. If
    // it fails, the assertion leaves SetUp and the test body does not run.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    root_ = base_ / "root";
    // A sibling of the root, so that a test can place a link target outside it and still have it
    // deleted with base_.
    outside_ = base_ / "outside";
    fs::create_directories(root_);
    fs::create_directories(outside_);
  }
  void TearDown() override {
    // With an error code remove_all does not throw if cleaning up fails. It removes links
    // themselves and does not follow them.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path base_, root_, outside_;
};

// The link points to a folder inside the root and is refused all the same by each of these
// functions. The two checks at the end make sure that nothing was written through it before the
// refusal.
TEST_F(RealRootTest, SymbolicLinkInsideTheRootIsRefused) {
  fs::create_directories(root_ / "real");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  EXPECT_EQ(ensure_no_links(root_, root_ / "link" / "x"), path_error(RelPathError::LinkInPath));
  EXPECT_EQ(create_dirs_in_root(root_, "link/x"), path_error(RelPathError::LinkInPath));
  EXPECT_EQ(prepare_target_in_root(root_, "link/x.txt"), path_error(RelPathError::LinkInPath));
  EXPECT_EQ(write_file_in_root(root_, "link/x.txt", "daten"), path_error(RelPathError::LinkInPath));
  EXPECT_EQ(ensure_path_in_root(root_, root_ / "link" / "x.txt"), path_error(RelPathError::LinkInPath));
  EXPECT_FALSE(fs::exists(root_ / "real" / "x"));
  EXPECT_FALSE(fs::exists(root_ / "real" / "x.txt"));
}

TEST_F(RealRootTest, ASymbolicLinkAsTargetIsRefused) {
  write(outside_ / "geheim.txt", "alt");
  fs::create_symlink(outside_ / "geheim.txt", root_ / "t.txt");
  // The link is the last component here, where opening the file for writing would follow it. The
  // old content outside shows that the target was not even truncated.
  EXPECT_EQ(write_file_in_root(root_, "t.txt", "neu"), path_error(RelPathError::LinkInPath));
  EXPECT_EQ(read(outside_ / "geheim.txt"), "alt");
}

TEST_F(RealRootTest, CreateDirsMakesNestedFolders) {
  auto made = create_dirs_in_root(root_, "a/b\\c");
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(*made, root_ / "a" / "b" / "c");
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "c"));
  // A second run finds them all.
  EXPECT_EQ(create_dirs_in_root(root_, "a/b/c"), root_ / "a" / "b" / "c");
}

TEST_F(RealRootTest, FileInTheWayOfAFolder) {
  fs::create_directories(root_ / "a");
  write(root_ / "a" / "f", "x");
  // The blocking file is named in the error, also when the call wants to write a file further
  // down, because writing creates the folders first.
  EXPECT_EQ(create_dirs_in_root(root_, "a/f/g"), io_error(IoOp::CreateDir, root_ / "a" / "f", kFileInTheWay));
  EXPECT_EQ(write_file_in_root(root_, "a/f/g.txt", "x"),
            io_error(IoOp::CreateDir, root_ / "a" / "f", kFileInTheWay));
}

TEST_F(RealRootTest, MissingRoot) {
  const fs::path missing = base_ / "fehlt";
  EXPECT_EQ(resolve_in_root(missing, missing / "x"),
            io_error(IoOp::Metadata, missing, OsError::from_errno(ENOENT)));
  EXPECT_EQ(create_dirs_in_root(missing, "a/b"),
            io_error(IoOp::CreateDir, missing / "a", OsError::from_errno(ENOENT)));
  EXPECT_EQ(create_dirs_in_root(missing, ""), missing);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(RealRootTest, ResolveThroughALinkedRoot) {
  fs::create_directory_symlink(root_, base_ / "root-link");
  // resolve_in_root returns canonical paths, and the temporary folder may itself be reached
  // through a link. The expected path must therefore start from the canonical root and not from
  // root_.
  const fs::path canonical = fs::canonical(root_);
  EXPECT_EQ(resolve_in_root(base_ / "root-link", base_ / "root-link" / "x" / "y"), canonical / "x" / "y");
}

TEST_F(RealRootTest, ResolveRefusesParentTraversalBehindAMissingName) {
  // The folder really exists next to the root, so the path in the next call would reach it if its
  // parent components were worked out.
  fs::create_directories(base_ / "etc");
  EXPECT_EQ(resolve_in_root(root_, root_ / "missing" / ".." / ".." / "etc"),
            path_error(RelPathError::Escapes));
  EXPECT_EQ(ensure_path_in_root(root_, root_ / "missing" / ".." / ".." / "etc" / "x"),
            path_error(RelPathError::Escapes));
}

TEST_F(RealRootTest, ResolveRefusesALinkToTheOutside) {
  // Resolving follows the link and then finds the result outside, hence Escapes. The functions
  // that forbid links report LinkInPath instead.
  fs::create_directory_symlink(outside_, root_ / "out");
  EXPECT_EQ(resolve_in_root(root_, root_ / "out" / "x"), path_error(RelPathError::Escapes));
}

TEST_F(RealRootTest, WriteFileInRoot) {
  auto written = write_file_in_root(root_, "a/b/c.txt", "erste");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, root_ / "a" / "b" / "c.txt");
  EXPECT_EQ(read(*written), "erste");
  // The second call finds its folders in place and replaces the content of the existing file.
  EXPECT_EQ(write_file_in_root(root_, "a/b/c.txt", "zweite"), root_ / "a" / "b" / "c.txt");
  EXPECT_EQ(read(root_ / "a" / "b" / "c.txt"), "zweite");
  EXPECT_EQ(write_file_in_root(root_, "", "x"), path_error(RelPathError::Empty));
  EXPECT_EQ(write_file_in_root(root_, "../x", "x"), path_error(RelPathError::ParentTraversal));
}

TEST_F(RealRootTest, EnsurePathInRootAcceptsAPathAboutToBeWritten) {
  fs::create_directories(root_ / "a");
  EXPECT_TRUE(ensure_path_in_root(root_, root_ / "a" / "neu.txt").has_value());
  // Neither b nor c exists yet, and the path is accepted without them.
  EXPECT_TRUE(ensure_path_in_root(root_, root_ / "b" / "c" / "neu.txt").has_value());
}

}  // namespace
}  // namespace veltro
