/*
 * Checks how a setup's recorded entries are undone on disk. Each test lays out files, describes
 * them as manifest entries whose hash tells what the setup wrote, calls rollback_setup_entries and
 * compares both the report and the remaining files. The hash decides: a file that still matches
 * may be removed or replaced by its backup, while one that differs stays and is reported as kept.
 * Further rules cover emptied folders, targets claimed elsewhere, roots that were not passed in,
 * and fonts.
 */
#include "setup/rollback.hpp"

#include <gtest/gtest.h>

#include "setup_fakes.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::put_file;

// The state of the target against the entry's hash, which is that of "written": Unchanged holds
// exactly that, Changed holds "edited", and Folder is a directory at the file's path.
enum class Target : std::uint8_t { Absent, Unchanged, Changed, Folder };

// There is no default label, so a compiler that checks enum switches can point out a missing case.
// The last return covers values outside the enum.
const char* name_of(Target t) {
  switch (t) {
    case Target::Absent: return "absent";
    case Target::Unchanged: return "unchanged";
    case Target::Changed: return "changed";
    case Target::Folder: return "folder";
  }
  return "";
}

TEST(SetupRollback, EachEntryIsUndoneOnlyWhereTheFileIsStillTheSetups) {
  // One row is one entry and its expected outcome. For example, Update with an absent target and a
  // backup writes "old" back and counts one restored, whereas Overwrite on an unchanged file
  // without a backup removes it and counts one removed.
  struct Case {
    EntryOp op;
    Target target;
    bool backup;
    std::optional<std::string> after;  // content afterwards; none: no file
    std::uint32_t restored, removed;
    bool kept;
  };
  const std::vector<Case> cases = {
      {EntryOp::Create, Target::Absent, false, std::nullopt, 0, 0, false},
      {EntryOp::Create, Target::Unchanged, false, std::nullopt, 0, 1, false},
      {EntryOp::Create, Target::Changed, false, "edited", 0, 0, true},
      {EntryOp::KeepBoth, Target::Unchanged, false, std::nullopt, 0, 1, false},
      {EntryOp::KeepBoth, Target::Changed, false, "edited", 0, 0, true},
      {EntryOp::Update, Target::Unchanged, true, "old", 1, 0, false},
      {EntryOp::Update, Target::Absent, true, "old", 1, 0, false},  // deleted by the user: back from the backup
      {EntryOp::Update, Target::Changed, true, "edited", 0, 0, true},
      {EntryOp::Overwrite, Target::Unchanged, false, std::nullopt, 0, 1, false},  // backup deleted by hand
      {EntryOp::Overwrite, Target::Changed, false, "edited", 0, 0, true},
      {EntryOp::Overwrite, Target::Absent, false, std::nullopt, 0, 0, false},
      {EntryOp::Overwrite, Target::Folder, true, std::nullopt, 0, 0, false},  // write-back fails, passed over
      {EntryOp::Create, Target::Folder, false, std::nullopt, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(entry_op_name(c.op)) + " " + name_of(c.target) + (c.backup ? " with backup" : ""));
    test::TempDir dir;
    const fs::path setup = dir.path() / "setup";
    const fs::path root = dir.path() / "root";
    const fs::path target = root / "a.txt";
    // Created even for the absent target, so that the last check can tell whether the rollback
    // removed the root.
    fs::create_directories(root);
    ManifestEntry entry;
    entry.op = c.op;
    entry.rel = "a.txt";
    entry.sha256 = sha256_hex("written");
    if (c.target == Target::Unchanged) put_file(target, "written");
    if (c.target == Target::Changed) put_file(target, "edited");
    // The inner folder keeps the directory from being empty, so a plain remove cannot delete it.
    if (c.target == Target::Folder) fs::create_directories(target / "inner");
    if (c.backup) {
      // The path is relative to the setup folder, and the hash is that of the old content, not of
      // what the setup wrote.
      entry.backup = BackupRef{"backups/s/kritaResources/a.txt", sha256_hex("old")};
      put_file(setup / entry.backup->rel, "old");
    }
    test::FakeFonts fonts;
    const RollbackReport report = rollback_setup_entries(setup, fonts, {{RootKind::KritaResources, root.string()}},
                                                         {entry}, {}, std::nullopt);
    // Checked apart because fs::exists is also true for a folder, while "after" is empty in these
    // rows to say that there is no file.
    if (c.target == Target::Folder) {
      EXPECT_TRUE(fs::is_directory(target));
    } else {
      EXPECT_EQ(fs::exists(target), c.after.has_value());
      if (c.after) {
        EXPECT_EQ(read_text(target), *c.after);
      }
    }
    EXPECT_EQ(report.restored, c.restored);
    EXPECT_EQ(report.removed, c.removed);
    // Only a changed file is reported as kept; a folder in its place is passed over without being
    // listed.
    EXPECT_EQ(report.kept, c.kept ? std::vector<fs::path>{target} : std::vector<fs::path>{});
    EXPECT_TRUE(fs::is_directory(root));  // the root itself is never removed
  }
}

TEST(SetupRollback, EmptiedFoldersAreRemovedUpToTheRoot) {
  test::TempDir dir;
  const fs::path root = dir.path() / "root";
  put_file(root / "palettes/a/b/brand.gpl", "written");
  put_file(root / "palettes/other.gpl", "user");
  put_file(root / "brushes/set/brush.kpp", "written");
  put_file(root / "brushes/.uuid", "1234");
  // No root is set, so the entry relies on the default being KritaResources, the one root passed
  // below.
  ManifestEntry palette;
  palette.rel = "palettes/a/b/brand.gpl";
  palette.sha256 = sha256_hex("written");
  // A copy is enough, since both files hold "written" and so share the hash; only the path
  // differs.
  ManifestEntry brush = palette;
  brush.rel = "brushes/set/brush.kpp";
  test::FakeFonts fonts;
  const RollbackReport report = rollback_setup_entries(dir.path() / "setup", fonts,
                                                       {{RootKind::KritaResources, root.string()}}, {palette, brush},
                                                       {}, std::nullopt);
  EXPECT_EQ(report.removed, 2u);
  // b and a went, palettes keeps the user's file; brushes held only a ".uuid".
  EXPECT_EQ(test::tree_of(root), (std::map<std::string, std::string>{{"palettes", "<dir>"},
                                                                     {"palettes/other.gpl", "user"}}));
}

TEST(SetupRollback, ClaimedTargetsAndUnknownRootsAreNotTouchedAndFontsGoFirst) {
  test::TempDir dir;
  const fs::path root = dir.path() / "root";
  const fs::path fonts_root = dir.path() / "fonts";
  put_file(root / "shared.txt", "written");
  put_file(fonts_root / "A.ttf", "written");
  put_file(fonts_root / "B.ttf", "written");
  ManifestEntry shared;
  shared.rel = "shared.txt";
  shared.sha256 = sha256_hex("written");
  // The same path and hash under a root that is not passed in: it must not be resolved against
  // another root and take shared.txt with it.
  ManifestEntry elsewhere = shared;
  elsewhere.root = RootKind::BlenderConfig;  // not among the roots
  ManifestEntry font_a = shared;
  font_a.root = RootKind::UserFonts;
  font_a.rel = "A.ttf";
  ManifestEntry font_b = font_a;
  font_b.rel = "B.ttf";
  // A.ttf is the one font to be unregistered: B.ttf is claimed below, and the root of C.ttf is not
  // among those passed.
  const std::vector<FontEntry> font_entries = {{RootKind::UserFonts, "A.ttf", "A", "A"},
                                               {RootKind::UserFonts, "B.ttf", "B", "B"},
                                               {RootKind::BlenderConfig, "C.ttf", "C", "C"}};
  test::FakeFonts fonts;
  // Claimed paths are full paths, not relative to a root. Both claimed files still match their
  // hash, so without the claim they would be removed like A.ttf.
  const RollbackReport report = rollback_setup_entries(
      dir.path() / "setup", fonts, {{RootKind::KritaResources, root.string()}, {RootKind::UserFonts, fonts_root.string()}},
      {shared, elsewhere, font_a, font_b}, font_entries, ClaimedPaths{root / "shared.txt", fonts_root / "B.ttf"});
  EXPECT_TRUE(fs::exists(root / "shared.txt"));
  EXPECT_TRUE(fs::exists(fonts_root / "B.ttf"));
  EXPECT_FALSE(fs::exists(fonts_root / "A.ttf"));
  EXPECT_EQ(report.removed, 1u);
  EXPECT_EQ(report.fonts_removed, 1u);
  // The broadcast comes once, after the unregistering, so programs are told when the change is
  // done.
  EXPECT_EQ(fonts.calls, (std::vector<std::string>{"unregister " + (fonts_root / "A.ttf").string(), "broadcast"}));

  // Empty lists: four zeros, and the broadcast is asked (it sends nothing).
  test::FakeFonts quiet;
  const RollbackReport none = rollback_setup_entries(dir.path() / "setup", quiet, {}, {}, {}, std::nullopt);
  EXPECT_EQ(none.restored + none.removed + none.fonts_removed, 0u);
  EXPECT_TRUE(none.kept.empty());
  EXPECT_TRUE(quiet.calls.empty());
}

}  // namespace
}  // namespace veltro
