/*
 * Pins the JSON form of the persisted state from both sides: the exact text that is written, and
 * which input is read, filled with defaults or refused. Many reading tests serialise the full
 * sample state, change one member of the document and read it back, so a failure points to that
 * member. Repeated keys are treated differently on the two reading paths: a whole state read
 * through json::read_document takes the last occurrence, while read_stored_installation on a plain
 * json::Reader refuses them.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "state/state.hpp"
#include "state_fixtures.hpp"

namespace veltro {
namespace {

// The result holds either the state or an error, whose message, line and full text the tests below
// look at.
json::ReadResult<PersistedState> read_state_text(std::string_view text) {
  return json::read_document(text, [](json::Reader& rd) { return read_persisted_state(rd); });
}

// Empty lists and maps appear as [] and {}, and the absent library root as null, so no member is
// dropped for being empty. The text ends at the closing brace without a line break.
TEST(PersistedStateJson, DefaultStateIsWrittenWithEveryMember) {
  auto text = serialize_persisted_state(PersistedState{});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "{\n"
            "  \"schemaVersion\": 1,\n"
            "  \"catalogHighestSequence\": 0,\n"
            "  \"installations\": [],\n"
            "  \"manualInstallations\": [],\n"
            "  \"preferred\": {},\n"
            "  \"setups\": [],\n"
            "  \"projectIndex\": [],\n"
            "  \"libraryRoot\": null\n"
            "}");
}

// Absent optional values are written as null and a false flag is still written. The backslash in
// the file name is one character in memory, two in the JSON text and therefore four in the
// expected literal.
TEST(PersistedStateJson, InstallationIsWrittenInDeclaredOrderWithNulls) {
  StoredInstallation inst = test::exe_installation();
  inst.programs_root.reset();
  inst.launcher.v = StoredLauncher::AppImage{"a\\b.AppImage", std::nullopt};
  auto text = serialize_stored_installation(inst);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "{\n"
            "  \"id\": \"veltro:krita:5.2.2\",\n"
            "  \"programId\": \"krita\",\n"
            "  \"version\": \"5.2.2\",\n"
            "  \"kind\": \"veltro\",\n"
            "  \"path\": \"/home/anna/Programme/krita-5.2.2\",\n"
            "  \"launcher\": {\n"
            "    \"type\": \"appImage\",\n"
            "    \"relFile\": \"a\\\\b.AppImage\",\n"
            "    \"relAppRun\": null\n"
            "  },\n"
            "  \"programsRoot\": null,\n"
            "  \"installedAt\": \"2024-05-01T10:20:30Z\",\n"
            "  \"verified\": {\n"
            "    \"sha256\": \"" +
                std::string(64, 'a') +
                "\",\n"
                "    \"catalogSequence\": 17,\n"
                "    \"signatureChecked\": true\n"
                "  },\n"
                "  \"artifact\": {\n"
                "    \"url\": \"https://download.example.org/krita.zip\",\n"
                "    \"kind\": \"Zip\"\n"
                "  },\n"
                "  \"notNotarized\": false\n"
                "}");
}

// The entries go in as krita, blender, Zeta, so insertion order cannot produce the expected text.
// An order that ignored case would put Zeta last.
TEST(PersistedStateJson, PreferredIsWrittenInByteOrderOfProgramIds) {
  PersistedState s;
  s.preferred.insert_or_assign("krita", "k");
  s.preferred.insert_or_assign("blender", "b");
  s.preferred.insert_or_assign("Zeta", "z");  // upper case sorts before lower case
  auto text = serialize_persisted_state(s);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(
                "\"preferred\": {\n    \"Zeta\": \"z\",\n    \"blender\": \"b\",\n    \"krita\": \"k\"\n  }"),
            std::string::npos)
      << *text;
}

// The comparison of states finds a member that changes on the way through JSON. The comparison of
// texts would also show one that the equality operator did not look at.
TEST(PersistedStateJson, FullStateRoundTrips) {
  const PersistedState original = test::full_state();
  auto text = serialize_persisted_state(original);
  ASSERT_TRUE(text) << text.error();
  auto back = read_state_text(*text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, original);
  // Writing what was read gives the same bytes.
  EXPECT_EQ(serialize_persisted_state(*back), text);
}

// Serialising reports an error for such text instead of writing replacement characters. The byte
// 0xFF cannot occur anywhere in UTF-8.
TEST(PersistedStateJson, TextThatIsNotUtf8CannotBeSerialised) {
  PersistedState s;
  s.library_root = std::filesystem::path("/home/anna/\xff");
  auto text = serialize_persisted_state(s);
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().find("UTF-8"), std::string::npos);

  StoredInstallation inst = test::exe_installation();
  // 0xC3 opens a two-byte sequence, so the text is cut off in the middle of a character.
  inst.program_id = "kr\xc3";
  EXPECT_FALSE(serialize_stored_installation(inst));
}

// The install journal reads one installation straight from its text.
TEST(StoredInstallationJson, JournalReaderRoundTripsAndRefusesRepeatedKeys) {
  // Runs over the four sample installations, which cover the three launcher kinds and an image
  // with and without its optional member.
  for (const StoredInstallation& inst : test::full_state().installations) {
    json::Writer w(json::Style::Compact);
    write_stored_installation(w, inst);
    json::Reader rd(w.text());
    auto back = read_stored_installation(rd);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, inst);
  }

  struct Case {
    std::string_view name;
    std::string text;
    std::string error;  // empty: reads
  };
  // Completes an object whose beginning ends with a comma, including the closing brace. It leaves
  // out programsRoot and notNotarized, so the minimal case also shows that both may be missing.
  const std::string tail =
      R"("launcher":{"type":"exe","relExe":"k.exe"},"installedAt":"t",)"
      R"("verified":{"sha256":"s","catalogSequence":1,"signatureChecked":false},"artifact":{"url":"u","kind":"Zip"}})";
  // Column 14 in the repeated id case is the closing quote of the second key: the brace is column
  // 1, the first member with its comma ends at column 10, and the second key takes 11 to 14. The
  // two cases with a repeated launcher member also lack installedAt, verified and artifact, so the
  // duplicate has to be reported before missing members are.
  const Case cases[] = {
      {"minimal", R"({"id":"i","programId":"p","version":"v","kind":"veltro","path":"/x",)" + tail, ""},
      {"repeated id",
       R"({"id":"i","id":"j","programId":"p","version":"v","kind":"veltro","path":"/x",)" + tail,
       "duplicate field `id` at line 1 column 14"},
      {"repeated tag",
       R"({"id":"i","programId":"p","version":"v","kind":"veltro","path":"/x","launcher":{"type":"exe","type":"exe","relExe":"k"}})",
       "duplicate field `type`"},
      {"repeated launcher member",
       R"({"id":"i","programId":"p","version":"v","kind":"veltro","path":"/x","launcher":{"type":"exe","relExe":"k","relExe":"l"}})",
       "duplicate field `relExe`"},
      {"missing member", R"({"programId":"p","version":"v","kind":"veltro","path":"/x",)" + tail,
       "missing field `id`"},
      {"not an object", "[1]", "invalid type: sequence, expected struct StoredInstallation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Reader rd(c.text);
    auto inst = read_stored_installation(rd);
    if (c.error.empty()) {
      EXPECT_TRUE(inst) << inst.error().text();
    } else {
      ASSERT_FALSE(inst);
      // Searches for a part of the text, so a case can leave out the position.
      EXPECT_NE(inst.error().text().find(c.error), std::string::npos) << inst.error().text();
    }
  }
}

// --- Record rules, checked on the text of a full state with one change -------

nlohmann::json full_document() {
  // Goes through the real writer, so the edited documents follow its member names without a second
  // copy of the JSON.
  auto text = serialize_persisted_state(test::full_state());
  auto doc = json::parse_value(*text);
  // The ASSERT macros return without a value and cannot be used in a function that returns one, so
  // a failure here ends the whole test program.
  if (!doc) std::abort();
  return *doc;
}

// An empty pointer means the document root. Erasing a key that does not exist changes nothing, so
// a misspelt key in a case leaves the state complete.
std::string with_member_removed(const std::string& pointer, const std::string& key) {
  nlohmann::json doc = full_document();
  doc[nlohmann::json::json_pointer(pointer)].erase(key);
  return json::dump(doc, json::Style::Pretty);
}

// Replaces the member or adds it if it is not there; a value of nullptr becomes a JSON null, which
// is not the same as a missing member.
std::string with_member_set(const std::string& pointer, const std::string& key, const nlohmann::json& value) {
  nlohmann::json doc = full_document();
  doc[nlohmann::json::json_pointer(pointer)][key] = value;
  return json::dump(doc, json::Style::Pretty);
}

TEST(PersistedStateJson, EveryRequiredMemberIsRequired) {
  struct Case {
    std::string pointer;
    std::vector<std::string> keys;
  };
  // Installations 0, 1 and 2 hold the exe, bundle and image launchers, so the member that each
  // kind requires is removed where it occurs. relAppRun is not listed because it is optional.
  const Case cases[] = {
      {"/installations/0",
       {"id", "programId", "version", "kind", "path", "launcher", "installedAt", "verified", "artifact"}},
      {"/installations/0/launcher", {"type", "relExe"}},
      {"/installations/1/launcher", {"type", "relBundle"}},
      {"/installations/2/launcher", {"type", "relFile"}},
      {"/installations/0/verified", {"sha256", "catalogSequence", "signatureChecked"}},
      {"/installations/0/artifact", {"url", "kind"}},
      {"/manualInstallations/0", {"id", "programId", "path"}},
      {"/setups/0",
       {"setupId", "packId", "scopeId", "packVersion", "appliedAt", "status", "filesWritten",
        "backupsTaken"}},
      {"/projectIndex/0", {"id", "dir"}},
  };
  for (const Case& c : cases) {
    for (const std::string& key : c.keys) {
      SCOPED_TRACE(c.pointer + " " + key);
      auto state = read_state_text(with_member_removed(c.pointer, key));
      ASSERT_FALSE(state);
      // The message is compared as a whole and carries no position; line and column appear in
      // text().
      EXPECT_EQ(state.error().message, "missing field `" + key + "`");
    }
  }
}

// A removed member is only noticed if the sample holds something other than the default there.
// That is why notNotarized is taken from installation 1, the one where it is true. The change for
// schemaVersion is empty because its absence leaves the state equal.
TEST(PersistedStateJson, OptionalMembersTakeTheirDefaultWhenMissing) {
  struct Case {
    std::string pointer;
    std::string key;
    std::function<void(PersistedState&)> expected_change;
  };
  const Case cases[] = {
      {"", "schemaVersion", [](PersistedState&) {}},
      {"", "catalogHighestSequence", [](PersistedState& s) { s.catalog_highest_sequence = 0; }},
      {"", "installations", [](PersistedState& s) { s.installations.clear(); }},
      {"", "manualInstallations", [](PersistedState& s) { s.manual_installations.clear(); }},
      {"", "preferred", [](PersistedState& s) { s.preferred.clear(); }},
      {"", "setups", [](PersistedState& s) { s.setups.clear(); }},
      {"", "projectIndex", [](PersistedState& s) { s.project_index.clear(); }},
      {"", "libraryRoot", [](PersistedState& s) { s.library_root.reset(); }},
      {"/installations/0", "programsRoot",
       [](PersistedState& s) { s.installations[0].programs_root.reset(); }},
      {"/installations/1", "notNotarized",
       [](PersistedState& s) { s.installations[1].not_notarized = false; }},
      {"/installations/2/launcher", "relAppRun",
       [](PersistedState& s) {
         // Needs installation 2 to hold an image launcher; std::get throws for another kind.
         std::get<StoredLauncher::AppImage>(s.installations[2].launcher.v).rel_app_run.reset();
       }},
      {"/setups/0", "programId", [](PersistedState& s) { s.setups[0].program_id.reset(); }},
      {"/projectIndex/0", "lastOpenedAt",
       [](PersistedState& s) { s.project_index[0].last_opened_at.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer + " " + c.key);
    auto state = read_state_text(with_member_removed(c.pointer, c.key));
    ASSERT_TRUE(state) << state.error().text();
    PersistedState expected = test::full_state();
    c.expected_change(expected);
    EXPECT_EQ(*state, expected);
  }
}

// Null does not stand in for a missing member here: without "installations" the list is empty, but
// with null in its place the state is refused.
TEST(PersistedStateJson, TypesAndWidthsAreStrict) {
  struct Case {
    std::string pointer;
    std::string key;
    nlohmann::json value;
    std::string message;
  };
  // A number of the right type but out of range gives "invalid value", a different type gives
  // "invalid type". 4294967296 is one more than a u32 can hold, while the sample's 4294967295 is
  // still read. 2.0 is refused although it is a whole number, because it is written as floating
  // point.
  const Case cases[] = {
      {"", "installations", nullptr, "invalid type: null, expected a sequence"},
      {"", "preferred", nullptr, "invalid type: null, expected a map"},
      {"", "preferred", nlohmann::json::array(), "invalid type: sequence, expected a map"},
      {"/preferred", "krita", 5, "invalid type: integer `5`, expected a string"},
      {"", "catalogHighestSequence", nullptr, "invalid type: null, expected u64"},
      {"", "catalogHighestSequence", -1, "invalid value: integer `-1`, expected u64"},
      {"", "catalogHighestSequence", 1.5, "invalid type: floating point `1.5`, expected u64"},
      {"", "schemaVersion", 4294967296ull, "invalid value: integer `4294967296`, expected u32"},
      {"", "libraryRoot", 5, "invalid type: integer `5`, expected a string"},
      {"/installations/0", "id", nullptr, "invalid type: null, expected a string"},
      {"/installations/0", "notNotarized", "false", "invalid type: string \"false\", expected a boolean"},
      {"/installations/0", "launcher", "exe", "expected internally tagged enum StoredLauncher"},
      {"/installations/0/launcher", "type", "file",
       "unknown variant `file`, expected one of `exe`, `macApp`, `appImage`"},
      {"/installations/0/launcher", "type", "Exe", "unknown variant `Exe`"},
      {"/installations/0/verified", "catalogSequence", -3, "invalid value: integer `-3`, expected u64"},
      {"/setups/0", "filesWritten", 4294967296ull, "invalid value: integer `4294967296`, expected u32"},
      {"/setups/0", "backupsTaken", 2.0, "invalid type: floating point `2.0`, expected u32"},
      {"/setups/0", "programId", 7, "invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer + " " + c.key + " = " + c.value.dump());
    auto state = read_state_text(with_member_set(c.pointer, c.key, c.value));
    ASSERT_FALSE(state);
    // Some cases give only a part of the message, so this is a search and not a comparison.
    EXPECT_NE(state.error().message.find(c.message), std::string::npos) << state.error().text();
    // A line above zero shows that the error carries a position in the text.
    EXPECT_GT(state.error().line, 0u);
  }
}

TEST(PersistedStateJson, LauncherMembersOfOtherKindsAreIgnored) {
  // Only the members of the tagged kind count; the others are unknown members.
  auto state = read_state_text(with_member_set("/installations/0/launcher", "relBundle", 5));
  // The number 5 would be a wrong type for a bundle launcher, so success shows that the value is
  // not even checked for an exe launcher.
  ASSERT_TRUE(state) << state.error().text();
  EXPECT_EQ(*state, test::full_state());
}

TEST(PersistedStateJson, UnknownMembersAreSkippedAtEveryLevel) {
  nlohmann::json doc = full_document();
  // An object holding an array with another object in it, {"deep":[1,{"x":null}]}, so skipping has
  // to find the matching end of a nested value and not just pass over one token.
  const nlohmann::json odd = {{"deep", {1, {{"x", nullptr}}}}};
  // "/preferred" is not in this list because its keys are program ids: an extra key there would be
  // an entry, and its value would have to be a string.
  for (const char* pointer :
       {"", "/installations/0", "/installations/0/launcher", "/installations/0/verified",
        "/installations/0/artifact", "/manualInstallations/0", "/setups/0", "/projectIndex/0"}) {
    doc[nlohmann::json::json_pointer(pointer)]["zukunft"] = odd;
  }
  auto state = read_state_text(json::dump(doc));
  ASSERT_TRUE(state) << state.error().text();
  EXPECT_EQ(*state, test::full_state());
}

TEST(PersistedStateJson, RepeatedKeysCountWithTheirLastOccurrence) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::function<void(PersistedState&)> expected;
  };
  // An earlier value is dropped without being checked, so a wrong type there does no harm. In the
  // launcher case the first tag is an unknown kind and the valid one follows relExe, so the kind
  // can only be settled once the whole object has been seen. The later null clears the path again,
  // which leaves the default state.
  const Case cases[] = {
      {"root scalar", R"({"catalogHighestSequence": 3, "catalogHighestSequence": 7})",
       [](PersistedState& s) { s.catalog_highest_sequence = 7; }},
      {"earlier value of a wrong type", R"({"libraryRoot": 5, "libraryRoot": "/lib"})",
       [](PersistedState& s) { s.library_root = std::filesystem::path("/lib"); }},
      {"later null", R"({"libraryRoot": "/lib", "libraryRoot": null})", [](PersistedState&) {}},
      {"preferred entry", R"({"preferred": {"krita": 1, "krita": "a", "gimp": "g"}})",
       [](PersistedState& s) {
         s.preferred = {{"krita", "a"}, {"gimp", "g"}};
       }},
      {"inside a record",
       R"({"manualInstallations": [{"id": "a", "programId": 5, "path": "/p", "programId": "gimp"}]})",
       [](PersistedState& s) {
         s.manual_installations = {StoredManual{"a", "gimp", "/p"}};
       }},
      {"launcher tag",
       R"({"installations": [{"id": "i", "programId": "p", "version": "v", "kind": "veltro", "path": "/x",
           "launcher": {"type": "file", "relExe": "k", "type": "exe"}, "installedAt": "t",
           "verified": {"sha256": "s", "catalogSequence": 1, "signatureChecked": false},
           "artifact": {"url": "u", "kind": "Zip"}}]})",
       [](PersistedState& s) {
         // Programs root and the notarization flag are not in the text and stay at their defaults.
         StoredInstallation inst;
         inst.id = "i";
         inst.program_id = "p";
         inst.version = "v";
         inst.kind = "veltro";
         inst.path = "/x";
         inst.launcher.v = StoredLauncher::Exe{"k"};
         inst.installed_at = "t";
         inst.verified = StoredVerified{"s", 1, false};
         inst.artifact = StoredArtifact{"u", "Zip"};
         s.installations = {inst};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = read_state_text(c.text);
    ASSERT_TRUE(state) << state.error().text();
    // Starts from the default state and not from the full sample, since these texts name only a
    // few members.
    PersistedState expected;
    c.expected(expected);
    EXPECT_EQ(*state, expected);
  }
}

}  // namespace
}  // namespace veltro
