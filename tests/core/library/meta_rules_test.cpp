/*
 * Checks how a metadata patch is validated, normalised and applied to a SidecarMeta, and how the
 * result reaches the disk. The MetaRules tests work in memory: apply_meta_patch changes the meta
 * it is given or returns an InvalidInput with the field and a German reason, and normalize_tags
 * supplies the tag rules. The SaveMeta tests put a real file in a temporary folder, call
 * save_entry_meta, and then compare the library entry with the sidecar read back. Error texts are
 * compared whole, so changing the wording of a rule means changing it here too.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/meta_rules.hpp"
#include "library/sidecar.hpp"
#include "util/hash.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;

// n counts copies of unit, not bytes: repeat("ä", 80) is 80 characters but 160 bytes in UTF-8,
// which is how the tests tell a character limit from a byte limit.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Only the collection's id matters to these tests; the name and colour are fillers.
LibraryFile file_with(std::string collection_id) {
  LibraryFile file;
  file.collections.push_back(Collection{std::move(collection_id), "N", "#000000"});
  return file;
}

LibraryError invalid(std::string field, std::string reason) {
  return LibraryError{InvalidInput{std::move(field), std::move(reason)}};
}

// A blank title and one that is too long share this text, so the message does not tell the two
// apart.
const std::string kTitleReason = "Der Titel darf nicht leer und höchstens 200 Zeichen lang sein";
const std::string kColorReason = "Höchstens 20 Farben im Format #rrggbb";

TEST(MetaRules, LimitsAndWhatIsStored) {
  struct Case {
    const char* what;
    MetaPatch patch;
    std::optional<LibraryError> error;
  };
  // Starts from an empty patch and sets one field, so each case can fail only by the rule it
  // names.
  auto with = [](auto set) {
    MetaPatch p;
    set(p);
    return p;
  };
  // Each colour is valid and they are all the same, so the refusal comes from the count of 21, and
  // repeats count towards it.
  std::vector<std::string> colors21(21, "#abc");
  // Limits count code points: 200 emoji pass as a title although they take 800 bytes. The author
  // is not trimmed before counting, so 80 characters and a space make 81 and fail. Collection ids
  // are matched with their case, which is why "Sommer" is unknown while the file has "sommer".
  Case cases[] = {
      {"blank title", with([](MetaPatch& p) { p.title = "   "; }), invalid("title", kTitleReason)},
      {"201 characters", with([](MetaPatch& p) { p.title = repeat("a", 201); }), invalid("title", kTitleReason)},
      {"200 astral characters", with([](MetaPatch& p) { p.title = repeat("\xF0\x9F\x98\x80", 200); }), std::nullopt},
      {"author 80 + space", with([](MetaPatch& p) { p.author = repeat("ä", 80) + " "; }),
       invalid("author", "Höchstens 80 Zeichen")},
      {"notes 5001", with([](MetaPatch& p) { p.notes = repeat("n", 5001); }),
       invalid("notes", "Höchstens 5000 Zeichen")},
      {"no number sign", with([](MetaPatch& p) { p.colors = std::vector<std::string>{"A1B2C3"}; }),
       invalid("colors", kColorReason)},
      {"five digits", with([](MetaPatch& p) { p.colors = std::vector<std::string>{"#12345"}; }),
       invalid("colors", kColorReason)},
      {"not hex", with([](MetaPatch& p) { p.colors = std::vector<std::string>{"#GGGGGG"}; }),
       invalid("colors", kColorReason)},
      {"trailing space", with([](MetaPatch& p) { p.colors = std::vector<std::string>{"#a1b2c3 "}; }),
       invalid("colors", kColorReason)},
      {"21 colours", with([&](MetaPatch& p) { p.colors = colors21; }), invalid("colors", kColorReason)},
      {"21 garment colours", with([](MetaPatch& p) { p.garment_color_ids = std::vector<std::string>(21, "g"); }),
       invalid("garmentColorIds", "Höchstens 20 Textilfarben")},
      {"unknown collection", with([](MetaPatch& p) { p.collection = std::variant<Clear, std::string>("Sommer"); }),
       invalid("collection", "Kollektion `Sommer` gibt es nicht")},
  };
  const auto file = file_with("sommer");
  for (const auto& c : cases) {
    // A fresh meta for each case keeps an accepted patch from leaking into the next one.
    SidecarMeta meta;
    auto applied = apply_meta_patch(file, meta, c.patch);
    if (c.error) {
      ASSERT_FALSE(applied) << c.what;
      EXPECT_EQ(applied.error(), *c.error) << c.what;
    } else {
      EXPECT_TRUE(applied) << c.what;
    }
  }

  // Starts with values in place, so the test can tell a field that is replaced, one that is
  // cleared and one the patch leaves out.
  SidecarMeta meta;
  meta.title = "Alt";
  meta.print_profile_id = "p";
  meta.collection = "sommer";
  MetaPatch patch;
  // The title is trimmed before it is counted: an ideographic space, a space and a tab go, and
  // exactly 200 characters remain, which is the limit.
  patch.title = "\u3000 " + repeat("t", 200) + "\t";
  patch.author = repeat("a", 80);
  // 2 + 4996 + 2 gives exactly 5000 characters. Notes are stored as typed, with the outer spaces
  // and line breaks.
  patch.notes = "  " + repeat("n", 4996) + "\n\n";
  // Colours are put in lower case, but #abc is not widened to six digits and the repeat stays, so
  // the order and number of entries are the user's.
  patch.colors = std::vector<std::string>{"#ABC", "#A1B2C3", "#abc"};
  patch.status = MetaStatus::Archived;
  patch.collection = Clear{};
  ASSERT_TRUE(apply_meta_patch(file, meta, patch));
  EXPECT_EQ(meta.title, repeat("t", 200));
  EXPECT_EQ(meta.author, repeat("a", 80));
  EXPECT_EQ(meta.notes, *patch.notes);
  EXPECT_EQ(meta.colors, (std::vector<std::string>{"#abc", "#a1b2c3", "#abc"}));
  EXPECT_EQ(meta.status, MetaStatus::Archived);
  EXPECT_FALSE(meta.collection);
  EXPECT_EQ(meta.print_profile_id, "p");  // absent keeps it

  // Clear{} removes a value, whereas a field that is not set keeps it. For colours an empty list
  // does the clearing.
  MetaPatch clear_profile;
  clear_profile.print_profile_id = Clear{};
  clear_profile.colors = std::vector<std::string>{};
  clear_profile.collection = std::variant<Clear, std::string>("sommer");
  ASSERT_TRUE(apply_meta_patch(file, meta, clear_profile));
  EXPECT_FALSE(meta.print_profile_id);
  EXPECT_TRUE(meta.colors.empty());
  EXPECT_EQ(meta.collection, "sommer");

  // Without a LibraryFile there is no list of collections to look in, so even an id that was
  // accepted above is refused.
  MetaPatch any_collection;
  any_collection.collection = std::variant<Clear, std::string>("sommer");
  EXPECT_FALSE(apply_meta_patch(std::nullopt, meta, any_collection));
}

TEST(MetaRules, TagNormalisation) {
  // Tags are trimmed, then compared without case, and the first spelling wins: "Logo" stays,
  // "logo" and "LOGO" go. Tags that are empty after trimming are dropped without an error, and the
  // no-break space counts as blank.
  auto kept = normalize_tags({" Logo", "logo", "LOGO", "", "Druck", "\u00a0"});
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (std::vector<std::string>{"Logo", "Druck"}));

  std::vector<std::string> many;
  for (int i = 0; i < 51; ++i) many.push_back("t" + std::to_string(i));
  EXPECT_EQ(normalize_tags(many).error(), invalid("tags", "Höchstens 50 Stichworte je Datei"));
  // The limit applies after duplicates are removed: 45 tags plus T0 to T14, which repeat t0 to
  // t14, are 60 in the input but 45 in the result.
  many.resize(45);
  for (int i = 0; i < 15; ++i) many.push_back("T" + std::to_string(i));
  auto deduplicated = normalize_tags(many);
  ASSERT_TRUE(deduplicated);
  EXPECT_EQ(deduplicated->size(), 45u);

  // 41 characters are one too many, while 40 pass below although they take 80 bytes. The message
  // quotes the tag without its leading space, so it is trimmed before it is checked.
  const std::string long_tag = repeat("ß", 41);
  EXPECT_EQ(normalize_tags({" " + long_tag}).error(),
            invalid("tags", "Stichwort `" + long_tag + "` ist länger als 40 Zeichen"));
  EXPECT_TRUE(normalize_tags({repeat("ß", 40)}));
}

TEST(MetaRules, TagsReplacedOrChangedOneByOne) {
  using Tags = std::vector<std::string>;
  // whole replaces the list first, then remove and add work on the result. In the last case Rot
  // and Blau replace the old tags, "rot" takes out Rot, and Grün goes to the end. Removing ignores
  // case and outer spaces, and adding "logo" to a list with Logo keeps the old spelling.
  struct Case {
    std::optional<Tags> whole;
    Tags remove, add;
    Tags expected;
  };
  const std::vector<Case> cases{
      {std::nullopt, {}, {"Messe"}, {"Logo", "Druck", "Messe"}},
      {std::nullopt, {" LOGO "}, {}, {"Druck"}},
      {std::nullopt, {"druck"}, {"logo", " Neu "}, {"Logo", "Neu"}},
      {Tags{"Rot"}, {}, {}, {"Rot"}},
      {Tags{"Rot", "Blau"}, {"rot"}, {"Grün"}, {"Blau", "Grün"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SidecarMeta meta;
    meta.tags = {"Logo", "Druck"};
    MetaPatch patch;
    patch.tags = cases[i].whole;
    patch.remove_tags = cases[i].remove;
    patch.add_tags = cases[i].add;
    ASSERT_TRUE(apply_meta_patch(std::nullopt, meta, patch)) << i;
    EXPECT_EQ(meta.tags, cases[i].expected) << i;
  }
  SidecarMeta meta;
  MetaPatch too_long;
  // A tag that is added singly meets the same length rule as a whole list.
  too_long.add_tags = {repeat("x", 41)};
  EXPECT_EQ(apply_meta_patch(std::nullopt, meta, too_long).error(),
            invalid("tags", "Stichwort `" + repeat("x", 41) + "` ist länger als 40 Zeichen"));
}

// Gives each test a library with one entry, e1, whose file really exists, because saving may have
// to hash it. dir_ is declared before library_ and so is removed after it.
class SaveMeta : public ::testing::Test {
 protected:
  void SetUp() override {
    library_.root = dir_.path();
    put("Motive/a.png", "inhalt");
    IndexEntry e;
    e.id = "e1";
    e.rel_path = "Motive/a.png";
    // Matches the six bytes of "inhalt" written above.
    e.size = 6;
    e.meta.created_at = "c";
    e.meta.updated_at = "u";
    rebuild_entry_maps(library_, {e});
  }
  // Creates missing parent folders and replaces an existing file. The stream closes at the end of
  // the statement, so the text is on disk before the next call reads it.
  void put(const std::string& rel, const std::string& text) {
    fs::create_directories((dir_.path() / rel).parent_path());
    std::ofstream(dir_.path() / rel, std::ios::binary) << text;
  }
  test::TempDir dir_;
  Library library_;
};

TEST_F(SaveMeta, WritesTheSidecarWithTheHashAndUpdatesTheEntry) {
  auto meta = library_.entries.at("e1").meta;
  meta.title = "Neuer Titel";
  meta.updated_at = "jetzt";
  ASSERT_TRUE(save_entry_meta(library_, "e1", meta));
  const auto& entry = library_.entries.at("e1");
  EXPECT_FALSE(entry.sidecar_missing);
  EXPECT_EQ(entry.content_sha256, sha256_hex("inhalt"));
  EXPECT_EQ(entry.meta.created_at, "c");
  // The search text has to be rebuilt on save, in lower case; otherwise the new title would not be
  // found until the maps are rebuilt.
  EXPECT_NE(library_.entries.search_text("e1").find("neuer titel"), std::string::npos);
  auto sidecar = load_sidecar(dir_.path(), "Motive/a.png");
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->meta, meta);
  EXPECT_EQ(sidecar->content_sha256, sha256_hex("inhalt"));

  // With a sidecar the recorded hash is kept; the file is not read again.
  put("Motive/a.png", "anders");
  ASSERT_TRUE(save_entry_meta(library_, "e1", meta));
  EXPECT_EQ(load_sidecar(dir_.path(), "Motive/a.png")->content_sha256, sha256_hex("inhalt"));
}

TEST_F(SaveMeta, LargeFilesAreNotHashedAndFailuresChangeNothing) {
  auto big = library_.entries.at("e1");
  // Only the recorded size grows; the file on disk still has six bytes. The missing hash therefore
  // shows that the decision rests on the entry's size, without looking at the file.
  big.size = kLargestHashedOnSave + 1;
  rebuild_entry_maps(library_, {big});
  ASSERT_TRUE(save_entry_meta(library_, "e1", big.meta));
  EXPECT_FALSE(load_sidecar(dir_.path(), "Motive/a.png")->content_sha256);

  // Ids are matched with their case, and the error carries the id that was asked for.
  EXPECT_EQ(save_entry_meta(library_, "E1", big.meta).error(), LibraryError{LibraryError::NotFound{"E1"}});

  // A sidecar of a newer program is not written over; the entry stays.
  const std::string newer = R"({"formatVersion": 2, "id": "e1", "createdAt": "a", "updatedAt": "b", "neu": 1})";
  put(".veltro/meta/Motive/a.png.json", newer);
  // A copy, not a reference, so that the comparison at the end would notice a change made to the
  // entry by the refused save.
  auto before = library_.entries.at("e1");
  auto meta = before.meta;
  meta.title = "X";
  auto refused = save_entry_meta(library_, "e1", meta);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<InvalidInput>(refused.error().v));
  // Compared as text, so even rewriting the same JSON with another layout would fail.
  EXPECT_EQ(test::read_text(dir_.path() / ".veltro/meta/Motive/a.png.json"), newer);
  EXPECT_EQ(library_.entries.at("e1"), before);
}

}  // namespace
}  // namespace veltro::library
