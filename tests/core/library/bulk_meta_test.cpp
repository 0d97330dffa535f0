/*
 * Checks bulk_edit_meta on a library rooted in a temporary directory. The put helper registers an
 * entry without creating a picture file; the edit then changes the entry's metadata and writes its
 * sidecar below the root. The tests compare the returned count of changed entries, the metadata in
 * memory and, after a failure midway, the sidecar on disk.
 */
#include "library/bulk_meta.hpp"

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "library/sidecar.hpp"

namespace veltro::library {
namespace {

class BulkMeta : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_.root = dir_.path();
    lib_.file = LibraryFile{1, "B", {{"kupfer", "Kupfer", "#c9a03f"}}, "2024-01-01T00:00:00Z"};
  }
  void put(std::string id, std::vector<std::string> tags, std::optional<std::string> collection = std::nullopt) {
    IndexEntry e;
    e.id = id;
    e.rel_path = "Motive/" + id + ".png";
    e.meta.title = id;
    e.meta.tags = std::move(tags);
    e.meta.collection = std::move(collection);
    e.meta.updated_at = "2024-01-01T00:00:00Z";
    replace_entry(lib_, std::move(e));
  }
  const SidecarMeta& meta(const std::string& id) { return lib_.entries.at(id).meta; }
  test::TempDir dir_;
  Library lib_;
};

TEST_F(BulkMeta, RemovesThenAddsThenNormalisesAndCountsOnlyChanges) {
  struct Case {
    std::vector<std::string> tags;
    std::vector<std::string> add, remove;
    std::vector<std::string> expected;
    std::uint32_t counted;
  };
  // Tags match as a whole, ignoring case and outer blanks: ` LOGO ` removes both `Logo` and
  // `logo`, but `log` removes nothing. Adding `Druck` beside `druck` keeps the stored spelling and
  // counts as no change. In the fourth row removal has to come first, or the new `alt` would be
  // dropped as a duplicate of `Alt`. The last row asks for nothing, yet its duplicates collapse
  // and count.
  const std::vector<Case> cases{
      {{"druck", "Logo"}, {"Druck"}, {}, {"druck", "Logo"}, 0},
      {{"Logo", "logo", "Rot"}, {}, {" LOGO "}, {"Rot"}, 1},
      {{"Logo"}, {}, {"log"}, {"Logo"}, 0},
      {{"Alt"}, {"alt"}, {"Alt"}, {"alt"}, 1},
      {{"Foto", "foto"}, {}, {}, {"Foto"}, 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string id = "f-" + std::to_string(i);
    put(id, cases[i].tags);
    BulkMetaEdit edit;
    edit.entry_ids = {id, id};  // twice: the second pass finds nothing to change
    edit.add_tags = cases[i].add;
    edit.remove_tags = cases[i].remove;
    auto counted = bulk_edit_meta(lib_, edit);
    ASSERT_TRUE(counted) << i;
    EXPECT_EQ(*counted, cases[i].counted) << i;
    EXPECT_EQ(meta(id).tags, cases[i].expected) << i;
    // An entry starts out with its sidecar marked as missing; an edit that changes nothing writes
    // none, so the mark stays.
    EXPECT_EQ(lib_.entries.at(id).sidecar_missing, cases[i].counted == 0) << i;
  }
}

TEST_F(BulkMeta, SetsOrClearsTheCollection) {
  put("f-a", {}, "kupfer");
  put("f-b", {});
  BulkMetaEdit clear;
  clear.entry_ids = {"f-a", "f-b"};
  clear.collection = Clear{};
  // `f-b` had no collection to begin with, so clearing changes just one of the two.
  EXPECT_EQ(bulk_edit_meta(lib_, clear), 1u);
  EXPECT_FALSE(meta("f-a").collection);
  BulkMetaEdit set = clear;
  set.collection = std::string("kupfer");
  EXPECT_EQ(bulk_edit_meta(lib_, set), 2u);
  EXPECT_EQ(bulk_edit_meta(lib_, set), 0u);
  // Collections are looked up by id with exact case; `Kupfer` is the display name, the id is
  // `kupfer`.
  set.collection = std::string("Kupfer");
  auto refused = bulk_edit_meta(lib_, set);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (LibraryError{InvalidInput{"collection", "Kollektion `Kupfer` gibt es nicht"}}));
}

TEST_F(BulkMeta, StopsAtTheFirstFailureKeepingWhatWasSaved) {
  put("f-a", {});
  put("f-b", {});
  BulkMetaEdit edit;
  // The unknown `f-x` comes third, so two entries are already saved when the edit fails; nothing
  // is rolled back.
  edit.entry_ids = {"f-a", "f-b", "f-x", "f-a"};
  edit.add_tags = {"neu"};
  auto failed = bulk_edit_meta(lib_, edit);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (LibraryError{LibraryError::NotFound{"f-x"}}));
  EXPECT_EQ(meta("f-b").tags, std::vector<std::string>{"neu"});
  auto sidecar = read_sidecar(sidecar_path(lib_.root, "Motive/f-b.png"));
  // The outer check means that reading worked, the inner one that a sidecar was there.
  ASSERT_TRUE(sidecar && *sidecar);
  EXPECT_EQ((*sidecar)->meta.tags, std::vector<std::string>{"neu"});
}

TEST_F(BulkMeta, RefusesMoreThan5000EntriesAndStoredTagsBeyondTheLimit) {
  BulkMetaEdit edit;
  // Ids are counted as given, repeats included, and before any lookup: `f-a` is not registered
  // yet, but the error is about the number.
  edit.entry_ids.assign(5001, "f-a");
  EXPECT_EQ(bulk_edit_meta(lib_, edit).error(),
            (LibraryError{InvalidInput{"entryIds", "Höchstens 5000 Dateien auf einmal"}}));
  std::vector<std::string> many;
  for (int i = 0; i < 51; ++i) many.push_back("t" + std::to_string(i));
  put("f-a", many);
  // Exactly 5000 ids pass the first limit, so the call reaches the entry. Its 51 stored tags break
  // the tag limit although the edit adds none.
  edit.entry_ids.assign(5000, "f-a");
  EXPECT_EQ(bulk_edit_meta(lib_, edit).error(),
            (LibraryError{InvalidInput{"tags", "Höchstens 50 Stichworte je Datei"}}));
}

}  // namespace
}  // namespace veltro::library
