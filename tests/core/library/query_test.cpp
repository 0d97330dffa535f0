/*
 * Checks how a library is filtered, sorted, cut into pages and counted, starting from the JSON
 * text of a request. Requests pass through parse into a LibraryQuery, run_library_query applies it
 * to a small sample library or a large generated one, and the tests compare ids, totals, offsets
 * and facets. The total and the facets describe the matches before the page is cut. The sample's
 * times, names and tags sit close to each other, so a small change in matching or ordering shows
 * up in the expected ids.
 */
#include "library/query.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace veltro::library {
namespace {

// Size is derived from the time: 1714514399999 gives 999, while 1714514400000 gives 0. The title
// is the part after the last slash; without a slash, rfind returns npos, adding 1 wraps to 0 and
// the whole path is used.
IndexEntry entry(std::string id, std::string rel, LibraryKind kind, std::int64_t modified_ms,
                 std::vector<std::string> tags = {}, std::optional<std::string> collection = std::nullopt) {
  IndexEntry e;
  e.id = std::move(id);
  e.rel_path = std::move(rel);
  e.kind = kind;
  e.modified_ms = modified_ms;
  e.size = static_cast<std::uint64_t>(modified_ms % 1000);
  e.meta.title = std::string(e.rel_path.substr(e.rel_path.rfind('/') + 1));
  e.meta.tags = std::move(tags);
  e.meta.collection = std::move(collection);
  return e;
}

// Newest first, the order is f-b, f-a, f-c, f-d, f-e, with the first three one millisecond apart
// around the cut-off used in the modifiedAfter case. Edits through entries.back() must directly
// follow the push they belong to, and come before the vector is moved into the library.
Library sample() {
  Library lib;
  std::vector<IndexEntry> entries;
  entries.push_back(entry("f-a", "Motive/Hemd.png", LibraryKind::Image, 1714514400000, {"logo", "print", "rot"},
                          "nebelbank"));
  entries.push_back(entry("f-b", "Motive/hemd.png", LibraryKind::Image, 1714514400001, {"Logo"}));
  entries.push_back(entry("f-c", "Schriften/Sans.ttf", LibraryKind::Font, 1714514399999, {}, "Nebelbank"));
  entries.push_back(entry("f-d", "Motive/Plakat.svg", LibraryKind::Vector, 1700000000000, {"Print"}));
  entries.back().meta.notes = "Ein blaues Motiv";
  entries.back().meta.status = MetaStatus::Approved;
  entries.push_back(entry("f-e", "Motive/Plakat (conflicted copy).svg", LibraryKind::Vector, 1600000000000));
  entries.back().conflict = LibraryConflict{"Motive/Plakat.svg"};
  entries.back().project_id = "p1";
  rebuild_entry_maps(lib, std::move(entries));
  return lib;
}

std::vector<std::string> ids(const LibraryPage& page) {
  std::vector<std::string> out;
  for (const auto& e : page.entries) out.push_back(e.id);
  return out;
}

// A request that cannot be read is recorded as a failure with its text, and a default query is
// returned so that the caller can go on.
LibraryQuery parse(const std::string& text) {
  auto q = json::read_document(text, read_library_query);
  EXPECT_TRUE(q) << text << ": " << (q ? "" : q.error().text());
  return q ? *q : LibraryQuery{};
}

TEST(LibraryQuery, FiltersSortsAndPagesAsAsked) {
  const Library lib = sample();
  struct Case {
    const char* req;
    std::vector<std::string> expected;
    std::uint32_t total;
  };
  // Requested tags must all be present, ignoring case: f-b has no "print" and f-d no "logo",
  // leaving f-a. The leading space in " logo" is not trimmed. Search words may match in different
  // fields: f-d has "blaues" in its notes and "Plakat" in its title. Collections do compare case,
  // so f-c's "Nebelbank" is left out. An empty kinds list filters nothing, and neither does an
  // unreadable date. A limit of 0 still yields one entry, here f-c with size 999, and the total
  // ignores limit and offset.
  const std::vector<Case> cases{
      {"{}", {"f-b", "f-a", "f-c", "f-d", "f-e"}, 5},
      {R"({"tags":["Logo","Print"]})", {"f-a"}, 1},
      {R"({"tags":[" logo"]})", {}, 0},
      {R"({"text":"Blau   Plakat"})", {"f-d"}, 1},
      {R"({"text":"HEMD"})", {"f-b", "f-a"}, 2},
      {R"({"collections":["nebelbank"]})", {"f-a"}, 1},
      // " " sorts before ".", so the conflict copy's name comes first.
      {R"({"kinds":["vector"],"sort":"nameAsc"})", {"f-e", "f-d"}, 2},
      {R"({"kinds":[],"status":["approved"]})", {"f-d"}, 1},
      {R"({"onlyConflicts":true})", {"f-e"}, 1},
      {R"({"onlyConflicts":false,"projectId":"p1"})", {"f-e"}, 1},
      {R"({"modifiedAfter":"gestern","limit":2})", {"f-b", "f-a"}, 5},
      // 2024-04-30 22:00:00 UTC exactly is left out.
      {R"({"modifiedAfter":"2024-05-01T00:00:00+02:00"})", {"f-b"}, 1},
      // Names equal but for case keep id order.
      {R"({"sort":"kind"})", {"f-a", "f-b", "f-e", "f-d", "f-c"}, 5},
      {R"({"sort":"sizeDesc","limit":0})", {"f-c"}, 5},
      {R"({"offset":4,"limit":100000})", {"f-e"}, 5},
      {R"({"text":null,"tags":null,"sort":null})", {"f-b", "f-a", "f-c", "f-d", "f-e"}, 5},
  };
  for (const auto& c : cases) {
    const auto page = run_library_query(lib, parse(c.req));
    EXPECT_EQ(ids(page), c.expected) << c.req;
    EXPECT_EQ(page.total, c.total) << c.req;
  }
}

TEST(LibraryQuery, AnOffsetBeyondTheMatchesIsLoweredToTheTotal) {
  const auto page = run_library_query(sample(), parse(R"({"offset":99})"));
  EXPECT_TRUE(page.entries.empty());
  EXPECT_EQ(page.offset, 5u);
}

TEST(LibraryQuery, TheShortPageAgreesWithTheFullOrderOnALargeList) {
  Library lib;
  std::vector<IndexEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    // Many ties in time, size and name, so the tie-breaks decide.
    entries.push_back(entry("f-" + std::to_string(10000 + i), "M/" + std::string(i % 2 ? "B" : "b") + std::to_string(i % 7) + ".png",
                            i % 3 ? LibraryKind::Image : LibraryKind::Font, 1000 + i % 5));
    // The title was taken before this suffix is added, so titles keep repeating while the paths
    // become unique.
    entries.back().rel_path += "-" + std::to_string(i);
  }
  rebuild_entry_maps(lib, std::move(entries));
  for (const char* sort : {"modifiedDesc", "nameAsc", "kind", "sizeDesc"}) {
    const auto all = run_library_query(lib, parse(std::string(R"({"limit":500,"sort":")") + sort + "\"}"));
    // The reference result: pointers into lib.entries, sorted in full. They stay valid because the
    // library is not changed after this.
    std::vector<const IndexEntry*> full;
    for (const auto& e : lib.entries) full.push_back(&e);
    sort_entries(full, *library_sort_from_json(sort));
    // Must hold before the loop indexes 500 elements of the page.
    ASSERT_EQ(all.entries.size(), 500u);
    for (std::size_t i = 0; i < 500; ++i) EXPECT_EQ(all.entries[i].id, full[i]->id) << sort << " " << i;
  }
}

TEST(LibraryQuery, FacetsCountEveryMatchWhateverThePage) {
  const auto page = run_library_query(sample(), parse(R"({"kinds":["image"],"limit":1,"offset":1})"));
  const auto json = nlohmann::ordered_json::parse(library_page_json(page));
  // Both images are counted although the page holds one. Tags differing in case get separate
  // counts here, even though the tag filter treats them as equal. Comparing the dumped text also
  // fixes the order of the keys.
  EXPECT_EQ(json["facets"].dump(), R"({"kinds":{"image":2},"collections":{"nebelbank":1},)"
                                   R"("tags":{"Logo":1,"logo":1,"print":1,"rot":1}})");
  EXPECT_EQ(json["total"], 2);
  EXPECT_EQ(json["offset"], 1);
  ASSERT_EQ(json["entries"].size(), 1u);
  // Offset 1 skips f-b, which is one millisecond newer.
  EXPECT_EQ(json["entries"][0]["id"], "f-a");
}

TEST(LibraryQuery, RefusesUnknownValuesAndWrongTypes) {
  // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold. It must be refused and
  // not wrap to 0.
  for (const char* req : {R"({"sort":"sizeAsc"})", R"({"status":["done"]})", R"({"kinds":"image"})",
                          R"({"limit":-1})", R"({"offset":4294967296})", R"({"onlyConflicts":"ja"})"}) {
    EXPECT_FALSE(json::read_document(req, read_library_query)) << req;
  }
  // Unknown keys are tolerated, in contrast to unknown values of known keys above.
  EXPECT_TRUE(json::read_document(R"({"unbekannt":[1,2]})", read_library_query));
}

}  // namespace
}  // namespace veltro::library
