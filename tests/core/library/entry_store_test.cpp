/*
 * Checks EntryStore, which keeps index entries in id order with a prepared search text beside
 * each. The tests fill it from a list, change it with put or apply_scan, and then compare lookup
 * by id with the walk from begin to end. entry_search_text computes the text afresh from an entry
 * and serves as the yardstick for the stored one. The store's version changes with its content and
 * is carried over to a copy.
 */
#include "library/entry_store.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltro::library {
namespace {

// The default title `T` is what appears as the leading `t` in expected search texts.
IndexEntry entry(std::string id, std::string rel, std::string title = "T") {
  IndexEntry e;
  e.id = std::move(id);
  e.rel_path = std::move(rel);
  e.meta.title = std::move(title);
  return e;
}

std::vector<std::string> ids_in_order(const EntryStore& store) {
  std::vector<std::string> ids;
  for (const auto& e : store) ids.push_back(e.id);
  return ids;
}

TEST(EntryStore, FindsByIdAndWalksInIdOrder) {
  // Given in relPath order as a scan hands them over; ids compare by bytes.
  const EntryStore store({entry("m", "a.png"), entry("B", "b.png"), entry("a", "c.png"),
                          entry("\xc3\xa4", "d.png"), entry("ab", "e.png")});
  EXPECT_EQ(store.size(), 5u);
  // By bytes the capital `B` (42) comes before `a` (61), and `ä`, which begins with C3, comes
  // after `m`.
  EXPECT_EQ(ids_in_order(store), (std::vector<std::string>{"B", "a", "ab", "m", "\xc3\xa4"}));
  ASSERT_NE(store.find("ab"), nullptr);
  EXPECT_EQ(store.find("ab")->rel_path, "e.png");
  EXPECT_EQ(store.at("B").rel_path, "b.png");
  // These ids lie close to stored ones: other case, a value between `a` and `ab`, and the first
  // byte of `ä` alone.
  for (const char* missing : {"", "b", "A", "aa", "z", "\xc3"})
    EXPECT_EQ(store.find(missing), nullptr) << missing;
  // find answers an unknown id with a null pointer, while at and search_text throw.
  EXPECT_THROW((void)store.at("b"), std::out_of_range);
  EXPECT_THROW((void)store.search_text("b"), std::out_of_range);

  // Each entry's search text sits beside it in the walk.
  for (auto at = store.begin(); at != store.end(); ++at) {
    EXPECT_EQ(at.search_text(), entry_search_text(*at)) << at->id;
    EXPECT_EQ(store.search_text(at->id), at.search_text());
  }
  EXPECT_TRUE(EntryStore().empty());
  EXPECT_EQ(EntryStore().begin(), EntryStore().end());
}

TEST(EntryStore, LaterDuplicatesWin) {
  const EntryStore store({entry("d", "a.png", "erst"), entry("x", "b.png"), entry("d", "c.png", "Zweit"),
                          entry("d", "e.png", "Dritt"), entry("a", "f.png")});
  // Five entries, three of them with the id `d`, leave three; the last `d` replaces the earlier
  // ones as a whole, relPath and text included.
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ(ids_in_order(store), (std::vector<std::string>{"a", "d", "x"}));
  EXPECT_EQ(store.at("d").rel_path, "e.png");
  // The text is the title in lower case, the file name and, after three blanks, the relPath.
  EXPECT_EQ(store.search_text("d"), "dritt e.png   e.png");
  EXPECT_EQ(store.at("x").rel_path, "b.png");
  EXPECT_EQ(store.search_text("a"), "t f.png   f.png");
}

TEST(EntryStore, PutReplacesOrAddsAndKeepsTextsRight) {
  EntryStore store({entry("b", "b.png"), entry("d", "d.png")});
  // Replaced under the same id, with a new relPath (a moved file).
  store.put(entry("b", "neu/b2.png", "Neu"));
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(store.at("b").rel_path, "neu/b2.png");
  EXPECT_EQ(store.search_text("b"), "neu b2.png   neu/b2.png");
  // New ids go where their order says.
  store.put(entry("c", "c.png"));
  store.put(entry("a", "a.png"));
  store.put(entry("e", "e.png"));
  EXPECT_EQ(ids_in_order(store), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(store.search_text("d"), "t d.png   d.png");

  // Many edits of one entry leave old texts behind until they are dropped;
  // every text reads right across that.
  for (int i = 0; i < 400; ++i) {
    store.put(entry("c", "c.png", "Titel " + std::string(40, 'x') + std::to_string(i)));
    // The number grows from one digit to three, so the texts change in length too. Checking in
    // each round catches a wrong text right after the edit that caused it.
    ASSERT_EQ(store.search_text("c"), "titel " + std::string(40, 'x') + std::to_string(i) + " c.png   c.png")
        << i;
  }
  // The other entries were not edited in the loop, but their texts must have survived the dropping
  // of old ones.
  for (auto at = store.begin(); at != store.end(); ++at)
    EXPECT_EQ(at.search_text(), entry_search_text(*at)) << at->id;
  EXPECT_EQ(store.size(), 5u);
}

TEST(EntryStore, ApplyingAScanKeepsDropsAndAddsInPlace) {
  EntryStore store({entry("a", "a.png", "Eins"), entry("b", "b.png"), entry("c", "c.png"), entry("d", "d.png"),
                    entry("e", "e.png", "Fuenf")});
  std::vector<std::uint32_t> positions;
  // Positions belong to the store as it is now, so they are collected before apply_scan changes
  // it.
  for (auto at = store.begin(); at != store.end(); ++at) positions.push_back(at.position());
  const auto version = store.version();
  EXPECT_NE(version, EntryStore().version());

  // Keep a, c and e; b moved to another relPath, d is gone, n is new.
  std::vector<std::vector<IndexEntry>> changed{{entry("n", "n.png", "Neu")}, {entry("b", "z/b.png", "Umbenannt")}};
  // Enough new entries that the store has to grow.
  for (int i = 0; i < 40; ++i) changed[0].push_back(entry("x" + std::to_string(i), "x/" + std::to_string(i)));
  // The positions stand for `e`, `a` and `c`, deliberately not in order. `b` and `d` are not kept;
  // `b` returns through the changed entries, `d` does not.
  store.apply_scan({positions[4], positions[0], positions[2]}, std::move(changed));
  EXPECT_NE(store.version(), version);
  // 3 kept, plus `n`, `b` and the 40 `x` entries.
  EXPECT_EQ(store.size(), 45u);
  EXPECT_EQ(store.find("d"), nullptr);
  EXPECT_EQ(store.at("b").rel_path, "z/b.png");
  EXPECT_EQ(store.at("a").meta.title, "Eins");
  EXPECT_EQ(store.at("e").meta.title, "Fuenf");
  EXPECT_EQ(store.at("x39").rel_path, "x/39");
  std::vector<std::string> ids = ids_in_order(store);
  // The new ids were handed over as x0 to x39, but by bytes `x10` comes before `x2`, so the store
  // has to sort them itself.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  for (auto at = store.begin(); at != store.end(); ++at) {
    EXPECT_EQ(at.search_text(), entry_search_text(*at)) << at->id;
    EXPECT_EQ(store.search_text(at->id), entry_search_text(*at)) << at->id;
  }

  const auto applied = store.version();
  store.put(entry("a", "a.png", "Anders"));
  EXPECT_NE(store.version(), applied);
  const EntryStore copy = store;
  // A copy has the same content, so it keeps the version; the put above had to change it.
  EXPECT_EQ(copy.version(), store.version());
}

}  // namespace
}  // namespace veltro::library
