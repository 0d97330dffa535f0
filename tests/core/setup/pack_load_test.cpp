/*
 * Checks the way from a pack.json to a loaded SetupPack, or to the one error that stops it. The
 * fixture lays out a small tree of packs, writes a JSON document into it and calls the loader, so
 * most cases are the same valid document with a single change. Loading a whole folder of packs is
 * tested on the same tree. The raw reader and the rule helpers for placeholders, target keys,
 * version ranges and source paths are then called directly, without files.
 */
#include "setup/pack_load.hpp"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../temp_dir.hpp"
#include "setup/pack_read.hpp"
#include "paths/rel_path.hpp"
#include "setup/pack_rules.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode keeps line breaks as they are given, where text mode on Windows would turn each into
// two bytes.
void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A pack that loads: one palette file, one font with its action, one config
// action and one extension archive.
json valid_pack() {
  // nlohmann turns a braced list into an object when each element is a pair that starts with a
  // string, so json::array marks the lists that must stay arrays. The document also shows what is
  // allowed: a source in a sibling folder, an unclosed brace in a config field, and an archive
  // without an entry under sha256.
  return json{
      {"id", "krita-brand"},
      {"version", "1.2.0-rc.1+build.5"},
      {"title", "Marke"},
      {"programId", "krita"},
      {"programVersions", ">=5.0, <6"},
      {"components",
       json::array({json{{"id", "palette"}, {"kind", "palette"}, {"label", "Palette"}, {"optional", false},
                         {"files", json::array({"pal"})}},
                    json{{"id", "fonts"}, {"kind", "fonts"}, {"label", "Schriften"}, {"optional", true},
                         {"fallbackFor", "palette"}, {"files", json::array({"font"})}}})},
      {"files", json::array({json{{"id", "pal"}, {"src", "files/brand.gpl"}, {"root", "kritaResources"},
                                  {"rel", "palettes/brand.gpl"}, {"programVersions", "5"}},
                             json{{"id", "font"}, {"src", "../shared/Brand.ttf"}, {"root", "userFonts"},
                                  {"rel", "Brand.ttf"}, {"platforms", json::array({"windows", "linux"})}}})},
      {"actions", json::array({json{{"type", "installFont"}, {"file", "font"}, {"displayName", "Brand"}},
                               json{{"rel", "cfg/x.json"}, {"root", "userFonts"}, {"type", "writeConfig"},
                                    {"fields", json{{"b", "{libraryRoot}/x {libraryRoot}"}, {"a", "{ open"}}}},
                               json{{"type", "blenderExtensionInstall"}, {"zip", "files/ext.zip"}}})},
      {"sha256", json{{"files/brand.gpl", "aa"}, {"../shared/Brand.ttf", "bb"}}},
  };
}

class PackLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    packs = dir.path() / "packs";
    // Sources must exist for a pack to load, hence these files. Their content does not match the
    // sums "aa" and "bb", and the pack loads all the same: loading asks for a listed checksum and
    // leaves the comparison out.
    write_file(packs / "krita" / "files" / "brand.gpl", "GIMP Palette\n");
    write_file(packs / "krita" / "files" / "ext.zip", "PK");
    write_file(packs / "shared" / "Brand.ttf", "font");
    // A folder where a source file is expected, for the case that must report it as missing.
    fs::create_directories(packs / "krita" / "files" / "folder");
  }

  tl::expected<SetupPack, SetupError> load(const json& doc) {
    // Replaces the previous pack.json, so one test can load many documents in turn. The dump sorts
    // members by key and puts each on its own line; the position in the "unreadable" case depends
    // on that layout.
    write_file(packs / "krita" / "pack.json", doc.dump(2));
    return load_setup_pack(packs / "krita", packs);
  }

  test::TempDir dir;
  fs::path packs;
};

TEST_F(PackLoad, ValidPackKeepsEverythingAsRead) {
  auto pack = load(valid_pack());
  ASSERT_TRUE(pack) << setup_error_text(pack.error());
  EXPECT_EQ(pack->id, "krita-brand");
  EXPECT_EQ(pack->version, "1.2.0-rc.1+build.5");
  ASSERT_TRUE(pack->program_versions);
  // The comma splits ">=5.0, <6" into two comparators.
  EXPECT_EQ(pack->program_versions->comparators.size(), 2u);
  ASSERT_EQ(pack->components.size(), 2u);
  EXPECT_EQ(pack->components[1].fallback_for, "palette");
  // The document does not mention a preselection, so this is the default.
  EXPECT_FALSE(pack->components[0].default_selected);
  // The platforms stay in the order of the document, here Windows before Linux.
  EXPECT_EQ(pack->files[1].platforms, (std::vector<Os>{Os::Windows, Os::Linux}));
  ASSERT_EQ(pack->actions.size(), 3u);
  const auto& config = std::get<WriteConfigAction>(pack->actions[1]);
  EXPECT_EQ(config.root, RootKind::UserFonts);
  EXPECT_EQ(config.fields.begin()->first, "a");  // held in key order
  EXPECT_EQ(pack->dir, packs / "krita");
  EXPECT_EQ(pack->packs_dir, packs);
}

TEST_F(PackLoad, EveryMistakeIsReportedWithItsMessage) {
  using Patch = std::function<void(json&)>;
  struct Case {
    const char* name;
    Patch patch;
    std::string message;  // after "Paket ungültig: "
  };
  const Case cases[] = {
      {"unreadable", [](json& p) { p.erase("components"); },
       "krita: pack.json nicht lesbar: Feld „components“ fehlt (Zeile 50, Spalte 1)"},
      {"empty id", [](json& p) { p["id"] = ""; }, ": Paket-ID muss aus a-z, 0-9 und - bestehen"},
      {"upper-case id", [](json& p) { p["id"] = "Krita"; }, "Krita: Paket-ID muss aus a-z, 0-9 und - bestehen"},
      {"version", [](json& p) { p["version"] = "1.2"; }, "krita-brand: Version `1.2` ist keine SemVer-Version"},
      {"pack range", [](json& p) { p["programVersions"] = " , "; },
       "krita-brand: programVersions: Versionsbereich ` , ` ungültig (ungültige Programmversion ` , `)"},
      {"no components", [](json& p) { p["components"] = json::array(); }, "krita-brand: keine Bausteine"},
      {"duplicate file id", [](json& p) { p["files"][1]["id"] = "pal"; }, "krita-brand: Datei-ID `pal` doppelt"},
      {"unsafe target", [](json& p) { p["files"][0]["rel"] = "../x.gpl"; },
       "krita-brand: Datei `pal`: Zielpfad `../x.gpl` ist `..` im Pfad"},
      {"duplicate target",
       [](json& p) {
         // The root changes along with the path, because only targets under the same root can
         // collide. `Palettes\BRAND.gpl` and `palettes/brand.gpl` are equal once slashes and case
         // are folded, while the message quotes the path as written. A font outside userFonts also
         // breaks the installFont action, but the targets are checked before it.
         p["files"][1]["root"] = "kritaResources";
         p["files"][1]["rel"] = "Palettes\\BRAND.gpl";
       },
       "krita-brand: Ziel `Palettes\\BRAND.gpl` kommt doppelt vor: Datei `pal` und Datei `font`"},
      {"config on a file's target",
       [](json& p) {
         // Files and config actions share one set of targets, so a config may not land on a file
         // that the pack itself installs.
         p["actions"][1]["root"] = "kritaResources";
         p["actions"][1]["rel"] = "palettes/Brand.gpl";
       },
       "krita-brand: Ziel `palettes/Brand.gpl` kommt doppelt vor: Datei `pal` und writeConfig `palettes/Brand.gpl`"},
      {"two configs on one target",
       [](json& p) { p["actions"].push_back(p["actions"][1]); },
       "krita-brand: Ziel `cfg/x.json` kommt doppelt vor: writeConfig `cfg/x.json` und writeConfig `cfg/x.json`"},
      {"file range", [](json& p) { p["files"][0]["programVersions"] = ">=5, <abc"; },
       "krita-brand: Datei `pal`: Versionsbereich `>=5, <abc` ungültig (ungültige Programmversion `abc`)"},
      {"source with backslash", [](json& p) { p["files"][0]["src"] = "files\\brand.gpl"; },
       "krita-brand: Datei `pal`: Quelle `files\\brand.gpl` liegt außerhalb der Pakete"},
      {"source above the packs", [](json& p) { p["files"][0]["src"] = "../../outside.gpl"; },
       "krita-brand: Datei `pal`: Quelle `../../outside.gpl` liegt außerhalb der Pakete"},
      {"source is a folder", [](json& p) { p["files"][0]["src"] = "files/folder"; },
       "krita-brand: Datei `pal`: Quelle `files/folder` fehlt"},
      {"no checksum", [](json& p) { p["sha256"] = json{{"./files/brand.gpl", "aa"}}; },
       "krita-brand: Datei `pal`: Prüfsumme für `files/brand.gpl` fehlt"},
      {"duplicate component", [](json& p) { p["components"][1]["id"] = "palette"; },
       "krita-brand: Baustein-ID `palette` doppelt"},
      {"unknown file in component", [](json& p) { p["components"][0]["files"] = json::array({"pal", "other"}); },
       "krita-brand: Baustein `palette` verweist auf unbekannte Datei `other`"},
      {"unknown fallback", [](json& p) { p["components"][1]["fallbackFor"] = "nope"; },
       "krita-brand: Baustein `fonts`: Ausweichweg für unbekannten Baustein `nope`"},
      {"font file unknown", [](json& p) { p["actions"][0]["file"] = "nope"; },
       "krita-brand: installFont: unbekannte Datei `nope`"},
      {"font file in wrong root", [](json& p) { p["actions"][0]["file"] = "pal"; },
       "krita-brand: installFont `pal`: nur für die Wurzel userFonts"},
      {"unsafe config target", [](json& p) { p["actions"][1]["rel"] = "/etc/x"; },
       "krita-brand: writeConfig `/etc/x`: absoluter Pfad"},
      {"unknown placeholder", [](json& p) { p["actions"][1]["fields"]["c"] = "{}"; },
       "krita-brand: writeConfig: unbekannter Platzhalter `{}`"},
      {"extension outside", [](json& p) { p["actions"][2]["zip"] = "/abs.zip"; },
       "krita-brand: blenderExtensionInstall: `/abs.zip` liegt außerhalb der Pakete"},
      {"extension missing", [](json& p) { p["actions"][2]["zip"] = "files/none.zip"; },
       "krita-brand: blenderExtensionInstall: `files/none.zip` fehlt"},
      {"requires itself", [](json& p) { p["requiresPacks"] = json::array({"Krita-brand", "krita-brand"}); },
       "krita-brand: requiresPacks verweist auf das Paket selbst"},
      {"first rule wins", [](json& p) {
         // Both changes are errors on their own. Only the version is reported, since it is checked
         // first and loading stops there; reordering the rules changes which message a pack with
         // several mistakes gets.
         p["version"] = "x";
         p["components"] = json::array();
       },
       "krita-brand: Version `x` ist keine SemVer-Version"},
  };
  // Messages are compared whole. The checksum case shows that sums are looked up by the exact
  // source text: an entry for `./files/brand.gpl` does not serve `files/brand.gpl`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case, because the patches change it in place and would otherwise
    // add up.
    json doc = valid_pack();
    c.patch(doc);
    auto pack = load(doc);
    ASSERT_FALSE(pack);
    EXPECT_EQ(setup_error_text(pack.error()), "Paket ungültig: " + c.message);
  }
}

TEST_F(PackLoad, AllPacksInNameOrderWithProblemsKept) {
  write_file(packs / "krita" / "pack.json", valid_pack().dump());
  json other = valid_pack();
  other["id"] = "zeta";
  other["files"][0]["src"] = "../krita/files/brand.gpl";  // a source in a sibling pack
  // The sum is listed under the same text as the new source, relative to this pack's folder and
  // not to the folder of packs.
  other["sha256"]["../krita/files/brand.gpl"] = "aa";
  // The actions have to go: files/ext.zip is looked up in the pack's own folder, and Zeta has no
  // such archive.
  other["actions"] = json::array();
  write_file(packs / "Zeta" / "pack.json", other.dump());
  write_file(packs / "broken" / "pack.json", "{\"id\": 1}");
  // This folder, the plain file and the folder named pack.json below are neither packs nor
  // problems; they are passed over without a message.
  write_file(packs / "no-pack" / "readme.txt", "");
  write_file(packs / "plain-file", "");
  fs::create_directories(packs / "dir-pack" / "pack.json");

  const LoadedPacks loaded = load_setup_packs(packs);
  ASSERT_EQ(loaded.packs.size(), 2u);
  EXPECT_EQ(loaded.packs[0].id, "zeta");  // "Zeta" sorts before lower-case names
  EXPECT_EQ(loaded.packs[1].id, "krita-brand");
  // One bad pack does not keep the others from loading. It is listed under its folder name, as its
  // id could not be read; column 8 is the digit 1 in `{"id": 1}`.
  EXPECT_EQ(loaded.problems,
            (std::vector<PackProblem>{
                {"broken",
                 "Paket ungültig: broken: pack.json nicht lesbar: ein Wert hat die falsche Art (Zeile 1, Spalte 8)"}}));

  // A packs folder that does not exist counts as having no packs.
  EXPECT_TRUE(load_setup_packs(dir.path() / "missing").packs.empty());
}

TEST(PackRead, RecordShapes) {
  // Builds the document around three lists and parses it from memory, so shape errors show up
  // without the loader's rules on ids, paths and checksums.
  auto read = [](std::string_view components, std::string_view files = "[]", std::string_view actions = "[]") {
    return read_raw_pack(std::string(R"({"id": "p", "version": "1.0.0", "title": "t", "components": )") +
                         std::string(components) + ", \"files\": " + std::string(files) +
                         ", \"actions\": " + std::string(actions) + "}");
  };
  // Left open at the end, so that a case can add members before it closes the object.
  const std::string component = R"({"id": "c", "kind": "palette", "label": "l", "optional": true, "files": [])";
  // Array forms, preview defaults, platforms, a type given after its fields.
  auto ok = read("[" + component + R"(, "preview": {"colors": ["#fff"]}, "extra": [1]},)" +
                     R"(["d", "fonts", "l", false, null, null, []]])",
                 R"([["f", "a/b", "userFonts", "x.ttf"], {"id": "g", "src": "s", "root": "userFonts", "rel": "y",
                      "platforms": []}])",
                 R"([["installFont", "f", "F"], {"zip": "z.zip", "type": "blenderExtensionInstall"}])");
  ASSERT_TRUE(ok) << ok.error().text();
  // A preview that gives only colors gets empty lists for the rest.
  EXPECT_EQ(ok->components[0].preview, (ComponentPreview{{"#fff"}, {}, {}}));
  // The second component is an array with seven of the struct's eight elements. A short array is
  // accepted here, while one with four elements is rejected in the table below.
  EXPECT_FALSE(ok->components[1].preview);
  // No platforms given and an empty list are kept apart: the first is unset, the second is set and
  // names none. Code that reads the field must handle both.
  EXPECT_FALSE(ok->files[0].platforms);
  EXPECT_EQ(ok->files[1].platforms, std::vector<Os>{});
  EXPECT_EQ(std::get<InstallFontAction>(ok->actions[0]).display_name, "F");
  // The type comes after the zip member here, so the fields cannot be interpreted until the whole
  // object has been seen.
  EXPECT_EQ(std::get<BlenderExtensionInstallAction>(ok->actions[1]).zip, "z.zip");

  struct Case {
    std::string components, files, actions, message;
  };
  // Names are matched with their case, so `Fonts` is unknown. Null does not stand for an empty
  // list, not even inside the optional preview. For an action in array form the type is not
  // counted: `["installFont", "f"]` has length 1 where 2 are expected.
  const Case cases[] = {
      {R"([{"id": "c", "kind": "palette", "label": "l", "files": []}])", "[]", "[]", "missing field `optional`"},
      {R"([{"id": "c", "kind": "Fonts", "label": "l", "optional": true, "files": []}])", "[]", "[]",
       "unknown variant `Fonts`, expected one of `palette`, `fonts`, `templates`, `workspace`, `bundle`, "
       "`appTemplate`, `extension`, `assetLibrary`, `titles`, `videoProfiles`, `renderPreset`"},
      {R"([{"id": "c", "kind": "palette", "label": "l", "optional": true, "files": null}])", "[]", "[]",
       "invalid type: null, expected a sequence"},
      {"[" + component + R"(, "preview": {"fonts": null}}])", "[]", "[]", "invalid type: null, expected a sequence"},
      {R"([["c", "palette", "l", true]])", "[]", "[]", "invalid length 4, expected struct PackComponent with 8 elements"},
      {"[" + component + "}]", R"([{"id": "f", "src": "s", "root": "userFonts", "rel": "r", "platforms": ["bsd"]}])",
       "[]", "unknown variant `bsd`, expected one of `windows`, `macos`, `linux`"},
      {"[" + component + "}]", R"([["f", "s", "userFonts"]])", "[]",
       "invalid length 3, expected struct PackFile with 6 elements"},
      {"[" + component + "}]", "[]", R"([{"file": "f"}])", "missing field `type`"},
      {"[" + component + "}]", "[]", R"([{"type": "runScript"}])",
       "unknown variant `runScript`, expected one of `installFont`, `writeConfig`, `blenderExtensionInstall`"},
      {"[" + component + "}]", "[]", R"([{"type": "installFont", "type": "installFont"}])", "duplicate field `type`"},
      {"[" + component + "}]", "[]", R"([{"type": "writeConfig", "root": "userFonts", "rel": "r"}])",
       "missing field `fields`"},
      {"[" + component + "}]", "[]", R"([{"type": "writeConfig", "root": "userFonts", "rel": "r", "fields": {"a": 1}}])",
       "invalid type: integer `1`, expected a string"},
      {"[" + component + "}]", "[]", R"([["installFont", "f"]])",
       "invalid length 1, expected struct variant PackAction::InstallFont with 2 elements"},
      {"[" + component + "}]", "[]", "[5]", "invalid type: integer `5`, expected internally tagged enum PackAction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components + c.files + c.actions);
    auto pack = read(c.components, c.files, c.actions);
    ASSERT_FALSE(pack);
    EXPECT_EQ(pack.error().message, c.message);
  }
}

TEST(PackRules, PlaceholdersRangesAndSources) {
  struct Case {
    const char* text;
    std::optional<std::string> unknown;
  };
  // A placeholder runs from an opening brace to the next closing one, so `{a{b}` is reported as a
  // whole. A brace without a partner is plain text. Only the exact spelling `{libraryRoot}` is
  // known, and `{}` counts as unknown too.
  const Case cases[] = {{"{libraryRoot}/a/{libraryRoot}", std::nullopt}, {"{libraryroot}", "{libraryroot}"},
                        {"x{}y", "{}"},                                  {"a { b", std::nullopt},
                        {"a } b", std::nullopt},                         {"{a{b}", "{a{b}"}};
  for (const Case& c : cases) EXPECT_EQ(find_unknown_placeholder(c.text), c.unknown) << c.text;

  // Duplicate-target keys: slashes, composed form and full lower-casing, the
  // final sigma included; nothing else is normalised.
  const std::string composed = "Pal\xC3\xA4tten/A.gpl";    // "Palätten/A.gpl", precomposed
  const std::string decomposed = "pala\xCC\x88tten\\a.GPL";  // a + combining diaeresis, backslash
  // Both spellings end as "palätten/a.gpl" in one and the same form; without that, two files could
  // claim one target on a file system that treats the names as equal.
  EXPECT_EQ(normalize_rel_path(composed), normalize_rel_path(decomposed));
  // Lower-casing goes beyond ASCII: Ä becomes ä.
  EXPECT_EQ(normalize_rel_path("\xC3\x84"), "\xC3\xA4");
  // "ΟΔΟΣ/x" becomes "οδος/x". The sigma before the slash takes its final form, so a word ends at
  // a path separator as well.
  EXPECT_EQ(normalize_rel_path("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3/x"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82/x");
  EXPECT_NE(normalize_rel_path("./a.gpl"), normalize_rel_path("a.gpl"));
  EXPECT_NE(normalize_rel_path("a//b"), normalize_rel_path("a/b"));

  // A version without an operator means exactly that version, not that version or later.
  auto bare = parse_pack_version_range("p", "programVersions", "4.2");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->comparators[0].op, ComparatorOp::Eq);

  // The test creates nothing here and still gets a path back, so existence is no concern of this
  // step; the loader reports a missing source itself.
  const fs::path packs = "/opt/veltro/packs";
  // The source starts at the pack's folder: a/../b/./x.ttf is reduced to b/x.ttf, which still lies
  // under the packs.
  EXPECT_EQ(resolve_pack_source(packs / "a", packs, "../b/./x.ttf"), fs::path("/opt/veltro/packs/b/x.ttf"));
  // Empty, rooted, drive and backslash forms are refused outright. `../../x` would end in
  // /opt/veltro, one level too high. `../../packs-other/x` begins with the same characters as the
  // packs folder, so the check must compare whole path parts and not text. The last one climbs
  // past the root.
  for (const char* bad : {"", "/x", "\\x", "c:x", "a\\b", "../../x", "../../packs-other/x", "../../../../../../x"}) {
    EXPECT_FALSE(resolve_pack_source(packs / "a", packs, bad)) << bad;
  }
}

}  // namespace
}  // namespace veltro
