// Two installations on one shared library folder, each with its own home:
// an edit in one builds on the sidecar as the other left it on disk, not on
// the copy its own library read before. Neither watches the folder, as on a
// network share, where no watcher event arrives from the other machine.

#include "app/library_edit_ops.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/library_ops.hpp"
#include "core/file_text.hpp"
#include "desktop/test_app.hpp"
#include "library/root_init.hpp"
#include "library/sidecar.hpp"
#include "util/text.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using library::MetaStatus;
using Tags = std::vector<std::string>;

// The table in the first test uses files 0 to 4 by case position, the bulk test uses 0 to 4 again,
// and the unreadable sidecar test uses file 5. rel() puts a fixed "y0" before the number, so the
// names run from y00.png to y05.png.
constexpr int kFiles = 6;

class SharedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) {
      fs::create_directories(root() / "Motive");
      std::ofstream(root() / rel(i), std::ios::binary) << "bild " << i;
    }
    // The files and the library root must be in place before either app opens, because
    // open_colleague expects its first read to count all kFiles entries.
    ASSERT_TRUE(library::initialize_library_root(root()));
    a_ = open_colleague("a");
    // Both apps read the folder here, before a test edits anything. What A saves later is
    // therefore newer than the copy B holds in memory, which is the state these tests need.
    b_ = open_colleague("b");
    ASSERT_TRUE(a_ && b_);
  }
  // This also runs when SetUp stopped at a failed assertion, so either pointer may still be null.
  // Each library is closed under its app's own lock.
  void TearDown() override {
    for (auto* app : {&a_, &b_}) {
      if (!*app) continue;
      std::unique_lock lock((*app)->library.lock);
      (*app)->library.open.reset();
    }
  }

  fs::path root() const { return dir_.path() / "Geteilt"; }
  static std::string rel(int i) { return "Motive/y0" + std::to_string(i) + ".png"; }

  // An app of its own home that has read the shared folder once.
  std::shared_ptr<App> open_colleague(const std::string& home) {
    auto app = test::open_test_app(test::test_app_params(dir_.path() / home));
    if (!app) return nullptr;
    // EXPECT is used because ASSERT macros return without a value and do not compile in a function
    // that returns one. A null app reaches the assertion in SetUp instead.
    EXPECT_TRUE(app->settings.modify([&](Settings& s) -> Result<void> {
      s.library_root = path_text(root());
      return {};
    }));
    open_configured_library(*app, {});
    EXPECT_EQ(library_status(*app)->entry_count, static_cast<std::uint64_t>(kFiles));
    return app;
  }

  // Looks the id up in the given app's own entries, so no test relies on both apps having given a
  // file the same id. An unknown file fails the test and yields an empty id.
  std::string id_of(App& app, int i) {
    for (const auto& entry : app.library.open->library.entries) {
      if (entry.rel_path == rel(i)) return entry.id;
    }
    ADD_FAILURE() << "no entry " << rel(i);
    return {};
  }

  // Hands the result back unchecked, since one test needs the edit to succeed and another needs
  // its refusal.
  Result<library::LibraryEntry> edit(App& app, int i, const library::MetaPatch& patch) {
    library::MetaPatchRequest req;
    req.entry_id = id_of(app, i);
    req.patch = patch;
    return update_library_meta(app, req);
  }

  // Reads the sidecar file directly, past both apps' memory. The result has two layers, a read
  // that worked and a sidecar that was found, and both are checked before the inner value is used.
  library::SidecarMeta on_disk(int i) {
    auto read = library::read_sidecar(library::sidecar_path(root(), rel(i)));
    EXPECT_TRUE(read && *read) << rel(i);
    return read && *read ? (*read)->meta : library::SidecarMeta{};
  }

  // Declared before the apps so that it is destroyed after them: members go in reverse order, and
  // the apps' homes lie in this folder.
  test::TempDir dir_;
  std::shared_ptr<App> a_;
  std::shared_ptr<App> b_;
};

// This and the helpers below set a single field of the patch, so whatever else the test finds on
// disk must come from the earlier save.
library::MetaPatch status(MetaStatus s) {
  library::MetaPatch p;
  p.status = s;
  return p;
}
library::MetaPatch add_tag(std::string tag) {
  library::MetaPatch p;
  p.add_tags = {std::move(tag)};
  return p;
}
library::MetaPatch remove_tag(std::string tag) {
  library::MetaPatch p;
  p.remove_tags = {std::move(tag)};
  return p;
}
library::MetaPatch whole_tags(Tags tags) {
  library::MetaPatch p;
  p.tags = std::move(tags);
  return p;
}
library::MetaPatch title(std::string text) {
  library::MetaPatch p;
  p.title = std::move(text);
  return p;
}

TEST_F(SharedLibrary, AnEditKeepsWhatTheOtherAppSavedSinceThisOneRead) {
  struct Case {
    std::string name;
    std::vector<library::MetaPatch> by_a;  // saved first, unseen by b
    library::MetaPatch by_b;
    std::string title;
    MetaStatus status;
    Tags tags;
  };
  // A case's position is its file number, and an untouched title is expected to be the file's
  // stem, so the first case expects "y00". Reordering the cases means changing those titles. In
  // the fourth case A saves "sommer" and "rot", then B removes "Sommer": the match ignores case
  // and leaves {"rot"}.
  const std::vector<Case> cases{
      {"approved, then a tag", {status(MetaStatus::Approved)}, add_tag("messe"), "y00", MetaStatus::Approved,
       {"messe"}},
      {"approved, then the whole tag list", {status(MetaStatus::Approved)}, whole_tags({"messe"}), "y01",
       MetaStatus::Approved, {"messe"}},
      {"a tag, then another", {add_tag("sommer")}, add_tag("messe"), "y02", MetaStatus::Draft, {"sommer", "messe"}},
      {"two tags, then one of them out", {add_tag("sommer"), add_tag("rot")}, remove_tag("Sommer"), "y03",
       MetaStatus::Draft, {"rot"}},
      {"a title, then archived", {title("Plakat")}, status(MetaStatus::Archived), "Plakat", MetaStatus::Archived, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const int file = static_cast<int>(i);
    for (const auto& patch : c.by_a) ASSERT_TRUE(edit(*a_, file, patch)) << c.name;
    auto edited = edit(*b_, file, c.by_b);
    ASSERT_TRUE(edited) << c.name << ": " << core_error_text(edited.error());
    const auto disk = on_disk(file);
    EXPECT_EQ(disk.title, c.title) << c.name;
    EXPECT_EQ(disk.status, c.status) << c.name;
    // The comparison includes order: the tag already on disk comes before the one B adds.
    EXPECT_EQ(disk.tags, c.tags) << c.name;
    // B's answer and its library show the sidecar as it now is.
    EXPECT_EQ(edited->meta, disk) << c.name;
    EXPECT_FALSE(edited->sidecar_missing) << c.name;
    EXPECT_EQ(b_->library.open->library.entries.at(edited->id).meta, disk) << c.name;
  }
}

TEST_F(SharedLibrary, ABulkTagKeepsTheTagsTheOtherAppSavedOnTheSameFiles) {
  library::BulkMetaEdit by_a;
  library::BulkMetaEdit by_b;
  for (int i = 0; i < 5; ++i) {
    by_a.entry_ids.push_back(id_of(*a_, i));
    by_b.entry_ids.push_back(id_of(*b_, i));
  }
  by_a.add_tags = {"sommer"};
  by_b.add_tags = {"messe"};
  // Only file 0 is approved, so the loop below can tell a status kept from disk from the Draft of
  // the other four.
  ASSERT_TRUE(edit(*a_, 0, status(MetaStatus::Approved)));
  ASSERT_EQ(bulk_library_meta(*a_, by_a), 5u);
  ASSERT_EQ(bulk_library_meta(*b_, by_b), 5u);
  for (int i = 0; i < 5; ++i) {
    const auto disk = on_disk(i);
    EXPECT_EQ(disk.tags, (Tags{"sommer", "messe"})) << rel(i);
    EXPECT_EQ(disk.status, i == 0 ? MetaStatus::Approved : MetaStatus::Draft) << rel(i);
    EXPECT_EQ(b_->library.open->library.entries.at(by_b.entry_ids[i]).meta, disk) << rel(i);
  }
  // Nothing new on disk for B: nothing saved, nothing counted.
  EXPECT_EQ(bulk_library_meta(*b_, by_b), 0u);
}

// A sidecar this program cannot build on stays as it is on disk: an edit is
// refused rather than written over it from the copy in memory.
TEST_F(SharedLibrary, ASidecarThatCannotBeReadIsNeitherReplacedNorEdited) {
  const auto sidecar = library::sidecar_path(root(), rel(5));
  ASSERT_TRUE(edit(*a_, 5, status(MetaStatus::Approved)));
  const std::string approved = test::read_text(sidecar);
  std::string newer = approved;
  // The assertion after this search guards the replacement: if the serializer spaced the field
  // differently, the test would stop there rather than run with an unchanged version. The literal
  // is 18 characters long, the count passed to replace.
  const auto version = newer.find("\"formatVersion\": 1");
  ASSERT_NE(version, std::string::npos);
  newer.replace(version, 18, "\"formatVersion\": 2");
  struct Case {
    std::string name;
    std::string bytes;
    // A predicate per case, because the two refusals carry different error types: a read error
    // naming the sidecar's path, and an invalid input with a fixed reason.
    std::function<bool(const CoreError&)> refusal;
  };
  const std::vector<Case> cases{
      {"damaged", approved.substr(0, approved.size() / 2),
       [&](const CoreError& e) {
         const auto* lib = std::get_if<LibraryError>(&e.v);
         const auto* io = lib ? std::get_if<IoError>(&lib->v) : nullptr;
         return io && io->op == IoOp::Read && io->path == sidecar;
       }},
      {"of a newer version", newer,
       [](const CoreError& e) {
         return e == CoreError{LibraryError{
                         InvalidInput{"sidecar", std::string(library::kNewerSidecarReason)}}};
       }},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before B
    // edits. Truncating clears what the previous case left.
    std::ofstream(sidecar, std::ios::binary | std::ios::trunc) << c.bytes;
    auto edited = edit(*b_, 5, add_tag("messe"));
    ASSERT_FALSE(edited) << c.name;
    EXPECT_TRUE(c.refusal(edited.error())) << c.name << ": " << core_error_text(edited.error());
    library::BulkMetaEdit bulk;
    bulk.entry_ids = {id_of(*b_, 5)};
    bulk.add_tags = {"messe"};
    // The bulk edit must fail with the same error, not skip the file and report a count of 0.
    auto counted = bulk_library_meta(*b_, bulk);
    ASSERT_FALSE(counted) << c.name;
    EXPECT_TRUE(c.refusal(counted.error())) << c.name;
    // Checked after both attempts, so one byte comparison covers the single and the bulk edit.
    EXPECT_EQ(test::read_text(sidecar), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace veltro
