/*
 * Checks the index cache in both directions: entries are saved with save_index, compared as text
 * and loaded back, and handwritten JSON goes through parse_index and load_index to see what is
 * refused. The text form is pinned because key order, nulls and indentation are part of what is
 * tested. An index that does not fit exactly gives no result at all, not a partial one. The
 * helpers build a plain entry and a valid index text, from which each test departs in a few
 * places.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/index_cache.hpp"
#include "util/hash.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;

// Leaves the optional fields unset, so a test sets just those it is about. The negative time makes
// sure that signed values survive saving and loading.
IndexEntry entry(std::string id, std::string rel) {
  IndexEntry e;
  e.id = std::move(id);
  e.rel_path = std::move(rel);
  e.kind = LibraryKind::Image;
  e.size = 10;
  e.modified_ms = -5000;
  e.meta.title = "T";
  e.meta.created_at = e.meta.updated_at = "2024-01-01T00:00:00Z";
  return e;
}

// Puts `entries` into an otherwise valid index; `head` can be replaced to spoil the format or the
// root. There is no `lastScanAt`, which the parser accepts as absent.
std::string index_text(const std::string& entries, const std::string& head = R"("format": 1, "root": "/r")") {
  return "{" + head + R"(, "projectCount": 2, "entries": [)" + entries + "]}";
}

// Has no `collection` and no `printProfileId`, so each entry that parses with it also shows that
// these two keys may be missing. The times are plain letters: they are not checked as dates.
const std::string kMeta =
    R"("meta": {"title": "", "tags": [], "author": "", "status": "draft", "notes": "", "colors": [],
        "garmentColorIds": [], "createdAt": "a", "updatedAt": "b"})";

TEST(IndexCache, LocationIsTheShortHashOfTheRootText) {
  EXPECT_EQ(index_file_path("/c", "/home/a/Bibliothek"),
            fs::path("/c/library-index") / (short_hash("/home/a/Bibliothek") + ".json"));
}

TEST(IndexCache, SavesInIdOrderAndLoadsBack) {
  TempDir dir;
  const auto path = dir.path() / "library-index/x.json";
  // The ids are picked so that the order given (b1c3, c001, 0a12) differs from the sorted one
  // (0a12, b1c3, c001); an unsorted save would show.
  auto full = entry("f-b1c3", "a.png");
  full.width_px = 3;
  full.height_px = 4;
  full.project_id = "p1";
  full.conflict = LibraryConflict{"b.png"};
  full.content_sha256 = std::string(64, 'a');
  full.meta.collection = "kupfer";
  full.sidecar_missing = false;
  full.picture = PictureFacts{ColorMode::Cmyk, std::nullopt};
  // The counterpart to `full`: there the picture has a colour mode and no problem, here a problem
  // and no colour mode. Both halves must come back as they were.
  auto refused = entry("f-c001", "scan.tif");
  refused.picture = PictureFacts{std::nullopt, PreviewProblem::Unsupported};
  auto bare = entry("f-0a12", "z.png");
  const EntryStore by_id({full, refused, bare});

  // The folder `library-index` does not exist yet, so saving has to create it.
  save_index(path, IndexHeader{"/r", std::nullopt, 2}, by_id);
  const auto text = read_text(path);
  EXPECT_LT(text.find("f-0a12"), text.find("f-b1c3"));
  EXPECT_NE(text.find("\"lastScanAt\": null,"), std::string::npos);
  EXPECT_NE(text.find("      \"widthPx\": null,\n      \"heightPx\": null,\n      \"projectId\": null,"),
            std::string::npos);
  EXPECT_NE(text.find("      \"picture\": {\n        \"colorMode\": \"cmyk\",\n        \"problem\": null\n      }\n"),
            std::string::npos);
  // No comma after the null: `picture` is the last key of an entry and is written even when
  // nothing is known.
  EXPECT_NE(text.find("      \"picture\": null\n"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  auto loaded = load_index(path, "/r");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->project_count, 2u);
  EXPECT_FALSE(loaded->last_scan_at);
  ASSERT_EQ(loaded->entries.size(), 3u);
  EXPECT_EQ(loaded->entries[0], bare);
  EXPECT_EQ(loaded->entries[1], full);
  EXPECT_EQ(loaded->entries[2], refused);

  // A large index goes out in several chunks and reads back whole.
  std::vector<IndexEntry> many;
  // Counting from 100000 gives all ids six digits, so text order equals number order and the last
  // entry made is also the last one loaded. With bare numbers "f-10" would sort before "f-9".
  for (int i = 0; i < 3000; ++i) {
    many.push_back(entry("f-" + std::to_string(100000 + i), "d/" + std::to_string(i) + ".png"));
  }
  save_index(path, IndexHeader{"/r", "2024-05-01T10:00:00Z", 0}, EntryStore(many));
  loaded = load_index(path, "/r");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->last_scan_at, "2024-05-01T10:00:00Z");
  ASSERT_EQ(loaded->entries.size(), many.size());
  EXPECT_EQ(loaded->entries.back(), many.back());
}

TEST(IndexCache, UnusableFilesGiveNothing) {
  const std::string ok_entry = R"({"id": "a", "kind": "image", "relPath": "a.png", "size": 1, "modifiedMs": -5000, )" +
                               kMeta + R"(, "sidecarMissing": true})";
  auto parsed = parse_index(index_text(ok_entry));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->entries.size(), 1u);
  EXPECT_EQ(parsed->entries[0].modified_ms, -5000);
  EXPECT_FALSE(parsed->entries[0].width_px || parsed->entries[0].conflict || parsed->entries[0].content_sha256);
  // An index written before the pictures' facts were kept: the scan reads them.
  EXPECT_FALSE(parsed->entries[0].picture);

  // Inside `conflict` the keys may come in any order, and the unknown key `x` is passed over.
  auto reordered = parse_index(index_text(
      R"({"id": "a", "kind": "image", "relPath": "a.png", "size": 1, "modifiedMs": 0, )" + kMeta +
      R"(, "sidecarMissing": true, "conflict": {"originalRelPath": "b.png", "kind": "syncConflictCopy", "x": 1}})"));
  ASSERT_TRUE(reordered);
  EXPECT_EQ(reordered->entries[0].conflict, LibraryConflict{"b.png"});

  // Each text breaks one rule: kind in the wrong case, fractional time, negative size, missing
  // `meta`, missing `sidecarMissing`, unknown conflict kind, unknown colour mode, repeated key,
  // text after the end. A single bad entry makes the whole index unusable.
  const std::string unusable[] = {
      index_text(R"({"id": "a", "kind": "Image", "relPath": "a", "size": 1, "modifiedMs": 0, )" + kMeta +
                 R"(, "sidecarMissing": true})"),
      index_text(R"({"id": "a", "kind": "image", "relPath": "a", "size": 1, "modifiedMs": 1.5, )" + kMeta +
                 R"(, "sidecarMissing": true})"),
      index_text(R"({"id": "a", "kind": "image", "relPath": "a", "size": -1, "modifiedMs": 0, )" + kMeta +
                 R"(, "sidecarMissing": true})"),
      index_text(R"({"id": "a", "kind": "image", "relPath": "a", "size": 1, "modifiedMs": 0, "sidecarMissing": true})"),
      index_text(R"({"id": "a", "kind": "image", "relPath": "a", "size": 1, "modifiedMs": 0, )" + kMeta + "}"),
      index_text(R"({"id": "a", "kind": "image", "relPath": "a", "size": 1, "modifiedMs": 0, )" + kMeta +
                 R"(, "sidecarMissing": true, "conflict": {"kind": "other"}})"),
      index_text(R"({"id": "a", "kind": "image", "relPath": "a", "size": 1, "modifiedMs": 0, )" + kMeta +
                 R"(, "sidecarMissing": true, "picture": {"colorMode": "lab", "problem": null}})"),
      index_text("", R"("format": 1, "format": 1, "root": "/r")"),
      index_text("") + " x",
  };
  for (const auto& text : unusable) EXPECT_FALSE(parse_index(text)) << text;

  TempDir dir;
  const auto path = dir.path() / "i.json";
  EXPECT_FALSE(load_index(path, "/r"));
  for (const auto& [text, root] : std::initializer_list<std::pair<std::string, std::string>>{
           {index_text("", R"("format": 2, "root": "/r")"), "/r"},
           {index_text("", R"("format": 0, "root": "/r")"), "/r"},
           {index_text("", R"("format": 1, "root": "/R")"), "/r"},
           {index_text("", R"("format": 1, "root": "/r\u00e4")") + "\xff", "/r\xc3\xa4"},
       }) {
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_FALSE(load_index(path, root)) << text;
  }
  // The counter-check: the same path with an untouched text loads, so the refusals above come from
  // the changes made.
  std::ofstream(path, std::ios::binary) << index_text("");
  EXPECT_TRUE(load_index(path, "/r"));
}

TEST(IndexCache, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  // An ordinary file used as a parent folder makes the save fail on any system. save_index must
  // get through this without throwing, which would fail the test, and without touching the file in
  // the way.
  const auto blocker = dir.path() / "file";
  std::ofstream(blocker) << "x";
  // The index folder cannot be created where a file stands.
  save_index(blocker / "library-index/x.json", IndexHeader{"/r", std::nullopt, 0}, {});
  EXPECT_EQ(read_text(blocker), "x");
}

}  // namespace
}  // namespace veltro::library
