/*
 * Pins the JSON text of setup manifests and journals, in both directions. A filled manifest and a
 * journal are written to disk, compared with the expected text and parsed back to equal values.
 * Hand-written JSON then covers defaults, unknown members and the exact messages for missing,
 * repeated or out-of-range ones. The last tests cover the position in a read error, the file name
 * used for invalid ids and the sort order of manifests.
 */
#include "setup/manifest.hpp"

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"

namespace veltro {
namespace {

// Leaves format_version, fonts, actions and undone_at untouched, so the written text also shows
// how their defaults look.
Manifest sample_manifest() {
  Manifest m;
  m.setup_id = "0b6f3c1e-2a4d-4c8e-9f10-1234567890ab";
  m.pack_id = "krita-brand";
  m.program_id = "krita";
  m.pack_version = "1.0.0";
  m.scope_id = "0123456789ab";
  m.scope_kind = ScopeKind::UserProfile;
  m.roots[RootKind::UserFonts] = "/home/u/.local/share/fonts";
  m.roots[RootKind::KritaResources] = "C:\\Users\\u\\AppData\\Roaming\\krita";
  m.applied_at = "2026-12-19T08:00:00Z";
  m.status = SetupRecordStatus::Partial;
  m.components = {"palette"};
  m.entries = {{"palette", RootKind::KritaResources, "palettes/b.gpl", EntryOp::Create, "h", 4, {}}};
  m.failures = {{RootKind::UserFonts, "B.ttf", "permission: verweigert"}};
  // Does not fit into 32 bits, so a sequence narrowed on the way out or back would fail the
  // comparison.
  m.sequence = 1766131200000;
  return m;
}

TEST(SetupManifest, WritesPrettyJsonInFixedOrderAndReadsItBack) {
  test::TempDir dir;
  const Manifest m = sample_manifest();
  ASSERT_TRUE(serialize_setup_manifest(dir.path(), m));
  const auto path = dir.path() / "manifests" / (m.setup_id + ".json");
  const std::string text = test::read_text(path);
  // Roots in RootKind order whatever the insertion order; backslashes doubled.
  EXPECT_NE(text.find("  \"roots\": {\n    \"kritaResources\": \"C:\\\\Users\\\\u\\\\AppData\\\\Roaming\\\\krita\",\n"
                      "    \"userFonts\": \"/home/u/.local/share/fonts\"\n  },\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.starts_with("{\n  \"formatVersion\": 1,\n  \"setupId\": "));
  // An unset time is written as null rather than left out, and the file ends with a line break.
  EXPECT_TRUE(text.ends_with("  \"undoneAt\": null,\n  \"sequence\": 1766131200000\n}\n")) << text;
  EXPECT_NE(text.find("  \"fonts\": [],\n  \"actions\": [],\n"), std::string::npos);

  auto back = read_manifest_file(path);
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, m);
  // A file that is not there is a success with an empty inner value, which lets callers tell it
  // apart from one that cannot be read.
  auto missing = read_manifest_file(dir.path() / "manifests" / "nope.json");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST(SetupManifest, ReadingRules) {
  // Holds the mandatory members except entries and leaves the braces to each case. The version 7
  // is accepted and kept as read, not rejected as too new.
  const std::string required =
      R"("formatVersion": 7, "setupId": "s", "packId": "p", "packVersion": "1.0.0", "scopeId": "x",
         "scopeKind": "snapProfile", "roots": {}, "appliedAt": "t", "status": "undone", "components": [])";
  // Minimal: defaults for the optional members, the unknown one skipped.
  auto minimal = parse_manifest("{" + required + R"(, "entries": [], "note": {"a": 1}})" + "\n  \r\t");
  // Blanks and line breaks after the closing brace are allowed; a second value there is an error,
  // as the table below shows.
  ASSERT_TRUE(minimal) << minimal.error().text();
  EXPECT_EQ(minimal->format_version, 7u);
  EXPECT_FALSE(minimal->program_id);
  EXPECT_FALSE(minimal->undone_at);
  // A manifest without a sequence counts as 0 and thus sorts ahead of numbered ones.
  EXPECT_EQ(minimal->sequence, 0u);
  EXPECT_TRUE(minimal->fonts.empty() && minimal->actions.empty() && minimal->failures.empty());
  // Skipped members are not carried along: reading a manifest and writing it again drops "note".
  EXPECT_EQ(manifest_text(*minimal).find("note"), std::string::npos);
  EXPECT_NE(manifest_text(*minimal).find("\"programId\": null"), std::string::npos);

  struct Case {
    std::string text;
    std::string message;
  };
  // The cases with a single member still report their own mistake and not a missing field, because
  // a bad value stops the parser at once while absent members are noticed only when the object
  // ends. 4294967296 is 2^32, one more than a u32 can hold.
  const Case cases[] = {
      {"{" + required + "}", "missing field `entries`"},
      {"{" + required + R"(, "entries": [], "status": "applied"})", "duplicate field `status`"},
      {"{" + required + R"(, "entries": []} {})", "trailing characters"},
      {R"({"roots": {"kritaresources": "/x"}})", "unknown variant `kritaresources`, expected one of "
                                                 "`kritaResources`, `inkscapeProfile`, `blenderConfig`, "
                                                 "`blenderScripts`, `blenderExtensions`, `blenderExtensionConfig`, "
                                                 "`kdenliveData`, `kdenliveLocalData`, `userFonts`, `projectTemplates`"},
      {R"({"roots": {"userFonts": null}})", "invalid type: null, expected a string"},
      {R"({"scopeKind": "UserFonts"})", "unknown variant `UserFonts`, expected one of `userProfile`, "
                                        "`portableInstall`, `flatpakProfile`, `snapProfile`, `userFonts`"},
      {R"({"formatVersion": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_manifest(c.text);
    ASSERT_FALSE(parsed);
    // The message has no position in it; reading from a file adds one, as the next test expects.
    EXPECT_EQ(parsed.error().message, c.message);
  }
}

TEST(SetupManifest, UnreadableFileIsAReadErrorWithThePosition) {
  test::TempDir dir;
  const auto path = dir.path() / "m.json";
  std::ofstream(path) << "{\n  \"setupId\": \"a\",\n  \"setupId\": \"b\"\n}";
  auto read = read_manifest_file(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().op, IoOp::Read);
  EXPECT_EQ(read.error().path, path);
  // Column 11 of the third line is the closing quote of the second "setupId": two blanks, the
  // opening quote and seven letters come before it. The repeat is reported at the key, before its
  // value is read.
  EXPECT_EQ(read.error().source.message, "duplicate field `setupId` at line 3 column 11");
}

TEST(SetupManifest, JournalRoundTripAndFileNames) {
  test::TempDir dir;
  SetupJournal j;
  j.setup_id = "abc";
  j.pack_id = "brand";
  j.scope_id = "s1";
  j.roots[RootKind::InkscapeProfile] = "/home/u/.config/inkscape";
  j.entries = {{"c", RootKind::InkscapeProfile, "palettes/b.gpl", EntryOp::Update, "h", 1,
                BackupRef{"backups/abc/inkscapeProfile/palettes/b.gpl", "o"}}};
  ASSERT_TRUE(write_journal(dir.path(), j));
  const std::string text = test::read_text(dir.path() / "journal" / "abc.json");
  // The state was not set above, so "applying" is what a new journal starts with.
  EXPECT_TRUE(text.starts_with("{\n  \"state\": \"applying\",\n  \"setupId\": \"abc\",\n  \"entries\": [\n"));
  EXPECT_TRUE(text.ends_with("  \"fonts\": [],\n  \"roots\": {\n    \"inkscapeProfile\": \"/home/u/.config/inkscape\"\n"
                             "  },\n  \"packId\": \"brand\",\n  \"scopeId\": \"s1\"\n}\n"))
      << text;
  auto back = parse_journal(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, j);
  // fonts, packId and scopeId may be absent, so such a journal can still be parsed.
  auto undoing = parse_journal(R"({"state": "undoing", "setupId": "s", "entries": [], "roots": {}})");
  ASSERT_TRUE(undoing);
  EXPECT_EQ(undoing->state, JournalState::Undoing);
  EXPECT_EQ(undoing->pack_id, "");  // written before journals named their pack

  // An id that climbs out of the folder and an empty one both end at the same fixed name, so the
  // path stays inside its folder.
  EXPECT_EQ(manifest_path(dir.path(), "../x"), dir.path() / "manifests" / "_ungueltig.json");
  EXPECT_EQ(journal_path(dir.path(), ""), dir.path() / "journal" / "_ungueltig.json");
}

TEST(SetupManifest, SortsBySequenceThenTimeThenId) {
  auto make = [](std::uint64_t seq, std::string at, std::string id) {
    Manifest m;
    m.sequence = seq;
    m.applied_at = std::move(at);
    m.setup_id = std::move(id);
    return m;
  };
  // Three entries share sequence 1. Time "a" puts z first among them despite its id, and the two
  // at time "b" are settled by id, a before b.
  std::vector<Manifest> list = {make(2, "a", "x"), make(1, "b", "b"), make(1, "b", "a"), make(1, "a", "z"),
                                make(0, "z", "z")};
  sort_manifests(list);
  std::vector<std::string> order;
  for (const auto& m : list) order.push_back(std::to_string(m.sequence) + m.applied_at + m.setup_id);
  EXPECT_EQ(order, (std::vector<std::string>{"0zz", "1az", "1ba", "1bb", "2ax"}));
}

}  // namespace
}  // namespace veltro
