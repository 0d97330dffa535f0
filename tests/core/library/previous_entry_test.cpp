/*
 * Checks the lookup table that carries facts about known files from one scan to the next, and the
 * fingerprint that tells whether two entries differ. The tests fill a table with emplace, then
 * read it back either as a whole entry through find or piecewise through an index from find_index
 * and the accessors that take it. The fingerprint test works on plain entries without a table: it
 * changes one full entry in many small ways and compares each result with the unchanged one. Keys
 * are relative paths and must match exactly.
 */
#include "library/previous_entry.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltro::library {
namespace {

// Fills only what the lookup tests compare, so the optional fields stay absent. The title is set
// as well, but no assertion on a looked-up entry reads it.
IndexEntry entry(std::string id, std::uint64_t size, std::int64_t modified_ms) {
  IndexEntry e;
  e.id = std::move(id);
  e.size = size;
  e.modified_ms = modified_ms;
  e.meta.title = "nicht kopiert";
  return e;
}

TEST(PreviousEntries, KeepsWhatARescanTakesOverPerRelPath) {
  PreviousEntries previous;
  EXPECT_FALSE(previous.find("a.png"));  // empty, no table yet

  IndexEntry image = entry("bild", 5, 1700000000123);
  image.width_px = 640;
  // A height of 0 must come back as a present 0. The second entry, which has no height, checks the
  // other side: absent stays absent and does not turn into 0.
  image.height_px = 0;
  image.content_sha256 = std::string(64, 'c');
  image.picture = PictureFacts{ColorMode::Cmyk, std::nullopt};
  previous.emplace("Ordner/a.png", image);
  // Size 0 and a time one second before the epoch are ordinary values here. The table must not
  // take either of them for "nothing stored", and the time must keep its sign.
  previous.emplace("b.txt", entry("text", 0, -1000));
  // The first entry of a relPath stays.
  previous.emplace("b.txt", entry("zweiter", 9, 9));

  const auto a = previous.find("Ordner/a.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, "bild");
  EXPECT_EQ(a->size, 5u);
  EXPECT_EQ(a->modified_ms, 1700000000123);
  EXPECT_EQ(a->width_px, 640u);
  EXPECT_EQ(a->height_px, 0u);
  EXPECT_EQ(a->content_sha256, std::string(64, 'c'));
  EXPECT_EQ(a->picture, (PictureFacts{ColorMode::Cmyk, std::nullopt}));

  const auto b = previous.find("b.txt");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->id, "text");
  EXPECT_EQ(b->size, 0u);
  EXPECT_EQ(b->modified_ms, -1000);
  EXPECT_FALSE(b->width_px);
  EXPECT_FALSE(b->height_px);
  EXPECT_FALSE(b->content_sha256);
  EXPECT_FALSE(b->picture);
  // Three calls to emplace leave two entries, because the repeated path adds nothing and does not
  // overwrite the id, size or time checked above.
  EXPECT_EQ(previous.size(), 2u);

  // Neither a prefix, a longer path nor another case is the same file.
  for (const char* other : {"Ordner/a", "Ordner/a.png.json", "ordner/a.png", "", "a.png"}) {
    // The last two probes are the empty string and the bare file name "a.png", which is just the
    // tail of a stored path. Both must miss.
    EXPECT_FALSE(previous.find(other)) << other;
  }
}

TEST(PreviousEntries, FindsEveryEntryBeyondWhatWasReserved) {
  PreviousEntries previous;
  // Room for 3 followed by 5000 insertions makes the table grow many times. Entries placed before
  // a growth step must still be found after it, with their own id and size.
  previous.reserve(3);
  constexpr int kEntries = 5000;
  for (int i = 0; i < kEntries; ++i) {
    // The remainder spreads the files over 40 folders, so many keys share a long beginning and
    // differ only near the end. For i = 41 the key is "Ordner 1/datei-41".
    previous.emplace("Ordner " + std::to_string(i % 40) + "/datei-" + std::to_string(i),
                     entry("f-" + std::to_string(i), static_cast<std::uint64_t>(i), i));
  }
  ASSERT_EQ(previous.size(), static_cast<std::size_t>(kEntries));
  for (int i = 0; i < kEntries; ++i) {
    const auto found = previous.find("Ordner " + std::to_string(i % 40) + "/datei-" + std::to_string(i));
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(found->id, "f-" + std::to_string(i));
    EXPECT_EQ(found->size, static_cast<std::uint64_t>(i));
  }
  // 5000 % 40 is 0, so this is exactly the key the loop would have built next. It looks like its
  // neighbours but was never inserted.
  EXPECT_FALSE(previous.find("Ordner 0/datei-5000"));
}

// Gives the optional fields a value so that a change can take them away again. Width and height
// differ on purpose: with equal numbers, swapping them would leave the entry as it was. The
// sidecar flag starts at false so that setting it to true is a change.
IndexEntry full_entry() {
  IndexEntry e;
  e.id = "bild";
  e.kind = LibraryKind::Image;
  e.rel_path = "Ordner/a.png";
  e.size = 5;
  e.modified_ms = 1700000000123;
  e.width_px = 640;
  e.height_px = 480;
  e.project_id = "p1";
  e.meta.title = "Titel";
  e.meta.tags = {"a", "b"};
  e.meta.collection = "c1";
  e.meta.author = "Ada";
  e.meta.status = MetaStatus::Approved;
  e.meta.notes = "Notiz";
  e.meta.colors = {"#112233"};
  e.meta.print_profile_id = "druck";
  e.meta.garment_color_ids = {"schwarz"};
  e.meta.created_at = "2026-01-01T00:00:00Z";
  e.meta.updated_at = "2026-01-02T00:00:00Z";
  e.sidecar_missing = false;
  e.conflict = LibraryConflict{"Ordner/b.png"};
  e.content_sha256 = std::string(64, 'c');
  e.picture = PictureFacts{ColorMode::Rgb, std::nullopt};
  return e;
}

TEST(PreviousEntries, FingerprintSeesEveryField) {
  const IndexEntry base = full_entry();
  // Two entries built separately from the same values must agree, so the fingerprint may depend on
  // content but not on where strings and vectors lie in memory.
  EXPECT_EQ(entry_fingerprint(base), entry_fingerprint(full_entry()));

  // Each pair holds a label for the failure message and one edit. Several edits aim at values that
  // are easy to confuse: absent against empty or 0, the tags "a" and "b" against a single "a b" or
  // "ab", and a conflict without an original against no conflict. A new field of IndexEntry needs
  // its own row here, and a value in full_entry.
  const std::vector<std::pair<const char*, std::function<void(IndexEntry&)>>> changes = {
      {"id", [](IndexEntry& e) { e.id = "bilD"; }},
      {"kind", [](IndexEntry& e) { e.kind = LibraryKind::Vector; }},
      {"relPath", [](IndexEntry& e) { e.rel_path = "Ordner/b.png"; }},
      {"size", [](IndexEntry& e) { e.size = 6; }},
      {"modifiedMs", [](IndexEntry& e) { e.modified_ms = 1700000000124; }},
      {"width absent", [](IndexEntry& e) { e.width_px.reset(); }},
      {"width 0", [](IndexEntry& e) { e.width_px = 0; }},
      {"height", [](IndexEntry& e) { e.height_px = 481; }},
      {"width and height swapped", [](IndexEntry& e) { std::swap(e.width_px, e.height_px); }},
      {"project absent", [](IndexEntry& e) { e.project_id.reset(); }},
      {"project empty", [](IndexEntry& e) { e.project_id = ""; }},
      {"title", [](IndexEntry& e) { e.meta.title = "titel"; }},
      {"tags joined", [](IndexEntry& e) { e.meta.tags = {"a b"}; }},
      {"tags reordered", [](IndexEntry& e) { e.meta.tags = {"b", "a"}; }},
      {"tags split differently", [](IndexEntry& e) { e.meta.tags = {"ab"}; }},
      {"collection absent", [](IndexEntry& e) { e.meta.collection.reset(); }},
      {"collection empty", [](IndexEntry& e) { e.meta.collection = ""; }},
      {"author", [](IndexEntry& e) { e.meta.author = ""; }},
      {"status", [](IndexEntry& e) { e.meta.status = MetaStatus::Archived; }},
      {"notes", [](IndexEntry& e) { e.meta.notes = "Notiz "; }},
      {"colors", [](IndexEntry& e) { e.meta.colors.clear(); }},
      {"print profile", [](IndexEntry& e) { e.meta.print_profile_id.reset(); }},
      {"garment colors", [](IndexEntry& e) { e.meta.garment_color_ids.push_back("weiss"); }},
      {"createdAt", [](IndexEntry& e) { e.meta.created_at = "2026-01-01T00:00:01Z"; }},
      {"updatedAt", [](IndexEntry& e) { e.meta.updated_at = "2026-01-02T00:00:01Z"; }},
      {"sidecarMissing", [](IndexEntry& e) { e.sidecar_missing = true; }},
      {"no conflict", [](IndexEntry& e) { e.conflict.reset(); }},
      {"conflict without original", [](IndexEntry& e) { e.conflict = LibraryConflict{}; }},
      {"conflict original", [](IndexEntry& e) { e.conflict = LibraryConflict{"Ordner/c.png"}; }},
      {"hash absent", [](IndexEntry& e) { e.content_sha256.reset(); }},
      {"hash", [](IndexEntry& e) { e.content_sha256 = std::string(64, 'd'); }},
      {"picture not read", [](IndexEntry& e) { e.picture.reset(); }},
      {"colour mode", [](IndexEntry& e) { e.picture = PictureFacts{ColorMode::Cmyk, std::nullopt}; }},
      {"refused picture", [](IndexEntry& e) { e.picture = PictureFacts{std::nullopt, PreviewProblem::Unsupported}; }},
      {"nothing read", [](IndexEntry& e) { e.picture = PictureFacts{}; }},
      // A text moved from one field to the next is another entry.
      {"author into title", [](IndexEntry& e) {
         // "Titel" followed by "Ada" and "TitelAda" followed by nothing are the same run of
         // characters. The fingerprint must therefore also mark where one field ends.
         e.meta.title = "TitelAda";
         e.meta.author = "";
       }},
  };
  for (const auto& [what, change] : changes) {
    IndexEntry changed = base;
    change(changed);
    // Guards the row itself: if an edit left the entry equal to the base, differing fingerprints
    // could not be expected. ASSERT ends the test there.
    ASSERT_NE(changed, base) << what;
    EXPECT_NE(entry_fingerprint(changed), entry_fingerprint(base)) << what;
  }
}

TEST(PreviousEntries, KeepsTheStorePositionAndFingerprintOfAnEntry) {
  PreviousEntries previous;
  previous.set_store_version(7);
  const IndexEntry image = full_entry();
  // The 3 is the entry's position in the store, passed by the caller. It is separate from the
  // table's own index, which find_index returns below.
  previous.emplace("Ordner/a.png", image, 3);
  IndexEntry plain = entry("text", 0, -1000);
  previous.emplace("b.txt", plain);
  EXPECT_EQ(previous.store_version(), 7u);

  const auto a = previous.find_index("Ordner/a.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(previous.path_at(*a), "Ordner/a.png");
  EXPECT_EQ(previous.position_at(*a), 3u);
  EXPECT_EQ(previous.fingerprint_at(*a), entry_fingerprint(image));
  EXPECT_FALSE(previous.sidecar_missing_at(*a));
  // Access by index and access by path must lead to the same entry.
  EXPECT_EQ(previous.at(*a).id, previous.find("Ordner/a.png")->id);
  EXPECT_EQ(previous.at(*a).content_sha256, image.content_sha256);

  // Copied by hand, an entry has no place in a store to be kept from.
  const auto b = previous.find_index("b.txt");
  ASSERT_TRUE(b);
  EXPECT_EQ(previous.position_at(*b), PreviousEntries::kNoPosition);
  // The helper never touches the sidecar flag, so this pins what is reported for an entry that
  // left it at its default.
  EXPECT_TRUE(previous.sidecar_missing_at(*b));
  EXPECT_FALSE(previous.find_index("c.txt"));
  EXPECT_EQ(PreviousEntries().store_version(), 0u);
}

}  // namespace
}  // namespace veltro::library
