/*
 * Pins the JSON form of the setup records by comparing written text and error messages character
 * by character. Text passes through a small helper into one of the list readers, and the records
 * that come back are compared as values or handed to the matching writers. Reading accepts more
 * than writing produces: records as objects or positional arrays, members in another order,
 * unknown keys. The last test leaves JSON and covers scope kind names and the backup path built
 * from a setup id.
 */
#include "setup/entries.hpp"

#include <gtest/gtest.h>

#include "json/struct_reader.hpp"

namespace veltro {
namespace {

// The reader function is a template parameter because each list reader returns a different element
// type. The result holds either the list or the error, so callers test it before dereferencing.
template <class F>
auto read_text(std::string_view text, F&& read) {
  return json::read_document(text, [&](json::Reader& rd) { return read(rd); });
}

// The field writer emits the key and its array but no braces, so the object has to be opened and
// closed around it.
std::string entries_json(const std::vector<ManifestEntry>& entries) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  write_entries_field(w, entries);
  w.end_object();
  return w.take();
}

TEST(SetupEntries, ManifestEntriesRoundTripWithNullsAndWithoutUnknownKeys) {
  // The second size is 2^64 - 1, the largest unsigned 64-bit value. A detour through a double or a
  // signed integer on the way to the text would change its digits.
  const std::vector<ManifestEntry> entries = {
      {"palette", RootKind::KritaResources, "palettes/brand.gpl", EntryOp::Create, std::string(64, 'a'), 12, {}},
      {"fonts", RootKind::UserFonts, "Brand.ttf", EntryOp::Overwrite, std::string(64, 'b'),
       18446744073709551615ULL, BackupRef{"backups/abc/userFonts/Brand.ttf", std::string(64, 'c')}},
  };
  const std::string text = entries_json(entries);
  EXPECT_EQ(text,
            "{\n  \"entries\": [\n    {\n      \"component\": \"palette\",\n      \"root\": \"kritaResources\",\n"
            "      \"rel\": \"palettes/brand.gpl\",\n      \"op\": \"create\",\n      \"sha256\": \"" +
                std::string(64, 'a') +
                "\",\n      \"bytes\": 12,\n      \"backup\": null\n    },\n    {\n      \"component\": \"fonts\",\n"
                "      \"root\": \"userFonts\",\n      \"rel\": \"Brand.ttf\",\n      \"op\": \"overwrite\",\n"
                "      \"sha256\": \"" +
                std::string(64, 'b') +
                "\",\n      \"bytes\": 18446744073709551615,\n      \"backup\": {\n"
                "        \"rel\": \"backups/abc/userFonts/Brand.ttf\",\n        \"sha256\": \"" +
                std::string(64, 'c') + "\"\n      }\n    }\n  ]\n}");

  // The first record is an object in shuffled order, with a nested unknown value that must be
  // skipped whole and a root given as a one-key object holding null. The second is positional, in
  // the order component, root, rel, op, sha256, bytes, and stops before the optional backup.
  auto back = read_text(R"([{"note": {"x": [1]}, "backup": null, "bytes": 3, "sha256": "h", "op": "update",
                            "rel": "a/b", "root": {"blenderScripts": null}, "component": "c"},
                           ["c2", "userFonts", "f.ttf", "keepBoth", "h2", 0]])",
                        read_manifest_entries);
  ASSERT_TRUE(back) << back.error().text();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0], (ManifestEntry{"c", RootKind::BlenderScripts, "a/b", EntryOp::Update, "h", 3, {}}));
  EXPECT_EQ((*back)[1], (ManifestEntry{"c2", RootKind::UserFonts, "f.ttf", EntryOp::KeepBoth, "h2", 0, {}}));
  // Written again: the unknown key is gone and the absent backup is null.
  EXPECT_EQ(entries_json(*back).find("note"), std::string::npos);
  EXPECT_NE(entries_json(*back).find("\"backup\": null"), std::string::npos);
}

TEST(SetupEntries, OtherRecordsReadBothFormsAndWriteEveryMember) {
  // Three of the four font values are enough in the positional form, since the trailing registry
  // name is optional and becomes nullopt.
  auto fonts = read_text(R"([["userFonts", "Brand.ttf", "Brand"],
                             {"root": "userFonts", "rel": "b.otf", "displayName": "B", "registryName": "B-TT"}])",
                         read_font_entries);
  ASSERT_TRUE(fonts) << fonts.error().text();
  EXPECT_EQ((*fonts)[0], (FontEntry{RootKind::UserFonts, "Brand.ttf", "Brand", std::nullopt}));
  EXPECT_EQ((*fonts)[1].registry_name, "B-TT");

  // -2147483648 is the lowest value a 32-bit exit code can hold. Its record also leaves out exe
  // and package, while the second one spells out a null exit code; both ways give an empty
  // optional.
  auto actions = read_text(R"([{"kind": "blenderExtensionInstall", "sha256": "h", "exitCode": -2147483648},
                               {"kind": "k", "sha256": "h", "exitCode": null, "exe": "/b", "package": "p"}])",
                           read_action_entries);
  ASSERT_TRUE(actions) << actions.error().text();
  EXPECT_EQ((*actions)[0].exit_code, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ((*actions)[1], (ActionEntry{"k", "h", std::nullopt, "/b", "p"}));

  json::Writer w(json::Style::Compact);
  w.begin_object();
  write_fonts_field(w, *fonts);
  write_actions_field(w, *actions);
  write_failures_field(w, {FailureEntry{RootKind::InkscapeProfile, "x", "io: voll"}});
  w.end_object();
  // Optionals are written as null even where the input had no such member, so every record of a
  // kind has the same keys in the same order.
  EXPECT_EQ(w.text(),
            R"({"fonts":[{"root":"userFonts","rel":"Brand.ttf","displayName":"Brand","registryName":null},)"
            R"({"root":"userFonts","rel":"b.otf","displayName":"B","registryName":"B-TT"}],)"
            R"("actions":[{"kind":"blenderExtensionInstall","sha256":"h","exitCode":-2147483648,"exe":null,"package":null},)"
            R"({"kind":"k","sha256":"h","exitCode":null,"exe":"/b","package":"p"}],)"
            R"("failures":[{"root":"inkscapeProfile","rel":"x","message":"io: voll"}]})");
}

TEST(SetupEntries, ReadingFailuresNameTheFault) {
  const std::string roots =
      "`kritaResources`, `inkscapeProfile`, `blenderConfig`, `blenderScripts`, `blenderExtensions`, "
      "`blenderExtensionConfig`, `kdenliveData`, `kdenliveLocalData`, `userFonts`, `projectTemplates`";
  // Holds the members that are valid in several cases and ends in a comma, so a case appends only
  // op and bytes and fails for that part alone.
  const std::string entry = R"("component": "c", "root": "userFonts", "rel": "r", "sha256": "h", )";
  struct Case {
    std::string text;
    int list;  // 0 entries, 1 fonts, 2 actions, 3 failures
    std::string message;
  };
  // The limits are tested just past the edge: 2147483648 is one above the largest i32. The record
  // with two rel keys also lacks other members, yet the duplicate is what gets reported. Length
  // messages count optional members too: a font with two values is told 4 elements, although three
  // are accepted above.
  const Case cases[] = {
      {"[{" + entry + R"("op": "keepboth", "bytes": 1}])", 0,
       "unknown variant `keepboth`, expected one of `create`, `update`, `overwrite`, `keepBoth`"},
      {R"([{"component": "c", "root": "userfonts", "rel": "r", "op": "create", "sha256": "h", "bytes": 1}])", 0,
       "unknown variant `userfonts`, expected one of " + roots},
      {"[{" + entry + R"("op": "create", "bytes": -1}])", 0, "invalid value: integer `-1`, expected u64"},
      {"[{" + entry + R"("op": "create", "bytes": 1.5}])", 0, "invalid type: floating point `1.5`, expected u64"},
      {"[{" + entry + R"("op": "create"}])", 0, "missing field `bytes`"},
      {R"([{"rel": "a", "rel": "b"}])", 0, "duplicate field `rel`"},
      {"[{" + entry + R"("op": "create", "bytes": 1, "backup": {"rel": "x"}}])", 0, "missing field `sha256`"},
      {R"([5])", 0, "invalid type: integer `5`, expected struct ManifestEntry"},
      {R"([["userFonts", "a"]])", 1, "invalid length 2, expected struct FontEntry with 4 elements"},
      {R"([["blenderExtensionInstall", "h"]])", 2, "invalid length 2, expected struct ActionEntry with 5 elements"},
      {R"([{"kind": "k", "sha256": "h", "exitCode": 2147483648}])", 2,
       "invalid value: integer `2147483648`, expected i32"},
      {R"([["userFonts", "a"]])", 3, "invalid length 2, expected struct FailureEntry with 3 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    // The readers return lists of different types, so the case carries a number and each branch
    // reduces its result to the message, the one thing they share.
    switch (c.list) {
      case 0: error = read_text(c.text, read_manifest_entries).error().message; break;
      case 1: error = read_text(c.text, read_font_entries).error().message; break;
      case 2: error = read_text(c.text, read_action_entries).error().message; break;
      default: error = read_text(c.text, read_failure_entries).error().message; break;
    }
    EXPECT_EQ(error, c.message);
  }
}

TEST(SetupEntries, ScopeKindsAndIdStems) {
  EXPECT_EQ(match_scope_kind("userFonts").value(), ScopeKind::UserFonts);
  // The variant spelling is only for scope ids, never read.
  EXPECT_EQ(match_scope_kind("UserFonts").error(),
            "unknown variant `UserFonts`, expected one of `userProfile`, `portableInstall`, `flatpakProfile`, "
            "`snapProfile`, `userFonts`");
  EXPECT_EQ(scope_kind_variant(ScopeKind::FlatpakProfile), "FlatpakProfile");

  const std::string id64(64, 'a');
  EXPECT_EQ(setup_id_stem(id64), id64);
  // The limit is 64 characters, so 65 is the first length refused. The others are an empty id, a
  // dot, and a letter outside ASCII made of two UTF-8 bytes.
  for (const std::string& bad : {std::string(65, 'a'), std::string(), std::string("a.b"), std::string("\xC3\xA4")}) {
    EXPECT_EQ(setup_id_stem(bad), "_ungueltig") << bad;
  }
  EXPECT_EQ(backup_rel("abc", RootKind::BlenderScripts, "startup/x.py"), "backups/abc/blenderScripts/startup/x.py");
  // An unusable id is replaced in the path as well, while the root name and the relative part stay
  // as they are.
  EXPECT_EQ(backup_rel(std::string(65, 'x'), RootKind::KritaResources, "a/b.txt"),
            "backups/_ungueltig/kritaResources/a/b.txt");
}

}  // namespace
}  // namespace veltro
