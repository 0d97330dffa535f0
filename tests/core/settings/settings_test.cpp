/*
 * Pins the JSON form of the settings document in both directions. The writer is compared with
 * fixed texts in compact and indented form, and what it writes must read back as equal settings.
 * The reader is fed variants of the default text, each altered by a small replacement, to show
 * which deviations it accepts and which it refuses with what message. The default text is
 * therefore shared by most tests, and a change to a default or to the key order has to be made
 * there too. A final test covers the compact text of the ui and onboarding sections.
 */
#include "settings/settings.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace veltro {
namespace {

// The defaults for data folder "/data" and documents folder "/docs", compact.
constexpr std::string_view kDefaultCompact =
    R"({"schemaVersion":1,"updates":{"frequency":"weekly","lastCheckAt":null},"catalog":{"autoRefresh":true},)"
    R"("programsDir":"/data/programs","projectsDir":"/docs/Veltro Studio/Projekte","libraryRoot":null,)"
    R"("downloads":{"keepCache":false,"maxParallel":2},"linux":{"appImageMode":"auto","graphicsCompat":false},)"
    R"("profile":{"displayName":""},"ui":{"theme":"system","density":"normal","motion":"system",)"
    R"("zoomPercent":100,"measureColor":"cyan","surround":{"paper":"light","ink":"dark"},)"
    R"("calibrationPxPerMm":null,"singleKeyShortcuts":true,"shortcutOverrides":{}},)"
    R"("onboarding":{"status":"notStarted","step":0,"selectedPrograms":["krita","inkscape"],)"
    R"("applySetup":true,"updatedAt":null}})";

// Begins at "ui" because it is compared with the end of the indented text. The spaces and line
// breaks are part of the expectation.
constexpr std::string_view kDefaultPrettyTail = R"(  "ui": {
    "theme": "system",
    "density": "normal",
    "motion": "system",
    "zoomPercent": 100,
    "measureColor": "cyan",
    "surround": {
      "paper": "light",
      "ink": "dark"
    },
    "calibrationPxPerMm": null,
    "singleKeyShortcuts": true,
    "shortcutOverrides": {}
  },
  "onboarding": {
    "status": "notStarted",
    "step": 0,
    "selectedPrograms": [
      "krita",
      "inkscape"
    ],
    "applySetup": true,
    "updatedAt": null
  }
})";

Settings defaults() { return default_settings("/data", "/docs"); }

// The default document with one piece of text replaced (which must occur once).
std::string with(std::string_view from, std::string_view to) {
  // Works on a copy, so the shared text stays intact for the next case.
  std::string text(kDefaultCompact);
  const auto at = text.find(from);
  // If the piece is not found, the case would silently test the unchanged default text, so this is
  // reported as a failure. EXPECT is used because ASSERT cannot leave a function that returns a
  // value.
  EXPECT_NE(at, std::string::npos) << from;
  // Calling replace at npos would throw.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Removes whitespace outside strings.
std::string squeeze(std::string_view text) {
  std::string out;
  // True between an opening and a closing quote, where spaces belong to the value and must be
  // kept.
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\') {
        // Copies the escaped character along with its backslash, so the quote in \"neu\" does not
        // end the string. This relies on a character following the backslash, as it does in
        // well-formed JSON.
        out.push_back(text[++i]);
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
      out.push_back(c);
    } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      out.push_back(c);
    }
  }
  return out;
}

// Settings in which each field except the schema version differs from its default, so a field that
// is lost in writing or reading shows up as a difference.
Settings populated() {
  Settings s = defaults();
  s.updates = {UpdateFrequency::Never, "2026-01-02T03:04:05Z"};
  s.catalog.auto_refresh = false;
  s.programs_dir = "/opt/programme";
  // The inner quotes and the space make the writer escape and the squeezing respect string
  // borders.
  s.projects_dir = "/home/u/Projekte \"neu\"";
  s.library_root = "/srv/bibliothek";
  s.downloads = {true, 3};
  s.linux_settings = {AppImageMode::Extract, true};
  // A tab, an umlaut and a control character take three different routes through the writer. The
  // hex escape stands last because it would swallow any hex digits after it.
  s.profile.display_name = "Jürgen\tä\x01";
  s.ui.theme = Theme::Ink;
  s.ui.density = Density::Large;
  s.ui.motion = Motion::Reduced;
  s.ui.zoom_percent = 150;
  s.ui.measure_color = MeasureColor::Magenta;
  s.ui.surround = {SurroundTone::Mid, SurroundTone::Light};
  s.ui.calibration_px_per_mm = 3.7795;
  s.ui.single_key_shortcuts = false;
  // Given in descending order on purpose; the map sorts by key, so "a" is written first.
  s.ui.shortcut_overrides = {{"b", "Ctrl+B"}, {"a", "Alt+A"}};
  s.onboarding = {OnboardingStatus::Skipped, 4, {"blender"}, false, "gestern"};
  return s;
}

TEST(SettingsDocument, DefaultsFromTheFolders) {
  const Settings s = defaults();
  EXPECT_EQ(s.programs_dir, "/data/programs");
  EXPECT_EQ(s.projects_dir, "/docs/Veltro Studio/Projekte");
  EXPECT_EQ(s.schema_version, 1);
  // Absent by default, which the writer shows as null.
  EXPECT_FALSE(s.library_root);
  EXPECT_EQ(s.onboarding.selected_programs, (std::vector<std::string>{"krita", "inkscape"}));
  // Without a Documents folder start-up passes the home folder.
  EXPECT_EQ(default_settings("/data", "/home/u").projects_dir, "/home/u/Veltro Studio/Projekte");
}

TEST(SettingsDocument, WritesBothFormsInDeclaredOrder) {
  const Settings s = defaults();
  EXPECT_EQ(settings_to_compact_json(s), kDefaultCompact);
  const std::string pretty = settings_to_pretty_json(s);
  // Keeps the subtraction below from wrapping around if the text is too short.
  ASSERT_GE(pretty.size(), kDefaultPrettyTail.size());
  EXPECT_EQ(pretty.substr(pretty.size() - kDefaultPrettyTail.size()), kDefaultPrettyTail);
  // The first 24 characters are the brace with its line break (2), the indent (2), the quoted key
  // (15), the colon, space, number and comma (4) and the last line break (1).
  EXPECT_EQ(pretty.substr(0, 24), "{\n  \"schemaVersion\": 1,\n");
  EXPECT_NE(pretty.back(), '\n');  // the saver adds the one line feed

  const Settings full = populated();
  // Without whitespace outside strings, both forms must be the same text, so they cannot differ in
  // keys, order or values.
  EXPECT_EQ(squeeze(settings_to_pretty_json(full)), settings_to_compact_json(full));
}

TEST(SettingsDocument, WritesValueForms) {
  const std::string text = settings_to_compact_json(populated());
  EXPECT_NE(text.find(R"("displayName":"Jürgen\tä\u0001")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("projectsDir":"/home/u/Projekte \"neu\"")"), std::string::npos);
  EXPECT_NE(text.find(R"("calibrationPxPerMm":3.7795)"), std::string::npos);
  EXPECT_NE(text.find(R"("shortcutOverrides":{"a":"Alt+A","b":"Ctrl+B"})"), std::string::npos);
  EXPECT_NE(text.find(R"("surround":{"paper":"mid","ink":"light"})"), std::string::npos);

  Settings s = defaults();
  s.ui.calibration_px_per_mm = 4.0;
  // A whole number keeps its fraction, so 4.0 is not shortened to 4.
  EXPECT_NE(settings_to_compact_json(s).find(R"("calibrationPxPerMm":4.0,)"), std::string::npos);
  s.onboarding.selected_programs.clear();
  // An empty list stays on one line even in the indented form.
  EXPECT_NE(settings_to_pretty_json(s).find("    \"selectedPrograms\": [],\n"), std::string::npos);
  // JSON has no infinity, so it is written as null and would read back as no calibration.
  s.ui.calibration_px_per_mm = std::numeric_limits<double>::infinity();
  EXPECT_NE(settings_to_compact_json(s).find(R"("calibrationPxPerMm":null,)"), std::string::npos);
}

TEST(SettingsDocument, ReadsBackWhatItWrites) {
  for (const Settings& s : {defaults(), populated()}) {
    // The line feed is added because the saved file ends with one, and the reader must accept it.
    auto pretty = parse_settings(settings_to_pretty_json(s) + "\n");
    ASSERT_TRUE(pretty) << pretty.error().text();
    EXPECT_EQ(*pretty, s);
    auto compact = parse_settings(settings_to_compact_json(s));
    ASSERT_TRUE(compact) << compact.error().text();
    EXPECT_EQ(*compact, s);
  }
}

// A changed document that must still be read, with a check for the part that was changed.
struct AcceptedCase {
  const char* name;
  std::string text;
  // Checks on the value read.
  void (*check)(const Settings&);
};

TEST(SettingsDocument, AcceptsTheLenientForms) {
  // Optional values may be missing, and unknown keys are skipped even when repeated. A maxParallel
  // of 5 fits the type, so reading accepts it and leaves the limit to validation. Sections, and
  // even the whole document, may also be arrays with the values in declared order.
  const AcceptedCase cases[] = {
      {"optional keys missing", with(R"(,"lastCheckAt":null)", "") + "",
       [](const Settings& s) { EXPECT_FALSE(s.updates.last_check_at); }},
      {"libraryRoot missing", with(R"("libraryRoot":null,)", ""),
       [](const Settings& s) { EXPECT_FALSE(s.library_root); }},
      {"calibration missing", with(R"("calibrationPxPerMm":null,)", ""),
       [](const Settings& s) { EXPECT_FALSE(s.ui.calibration_px_per_mm); }},
      {"updatedAt missing", with(R"(,"updatedAt":null)", ""),
       [](const Settings& s) { EXPECT_FALSE(s.onboarding.updated_at); }},
      {"unknown key in updates",
       with(R"("frequency":"weekly")", R"("frequency":"daily","extra":{"a":[1,2]})"),
       [](const Settings& s) { EXPECT_EQ(s.updates.frequency, UpdateFrequency::Daily); }},
      {"unknown key repeated at the top",
       with(R"({"schemaVersion":1,)", R"({"x":1,"schemaVersion":1,"x":2,)"),
       [](const Settings& s) { EXPECT_EQ(s.schema_version, 1); }},
      {"trailing blank lines", std::string(kDefaultCompact) + "\n\n \t\r\n", [](const Settings&) {}},
      {"maxParallel 5 is left to validation", with(R"("maxParallel":2)", R"("maxParallel":5)"),
       [](const Settings& s) { EXPECT_EQ(s.downloads.max_parallel, 5); }},
      {"integer calibration", with(R"("calibrationPxPerMm":null)", R"("calibrationPxPerMm":4)"),
       [](const Settings& s) { EXPECT_EQ(s.ui.calibration_px_per_mm, 4.0); }},
      {"overrides in descending order, repeated key keeps the later",
       with(R"("shortcutOverrides":{})", R"("shortcutOverrides":{"z":"1","a":"2","z":"3"})"),
       [](const Settings& s) {
         // The text gives z, a and z again: the later z wins with "3", and the map sorts the keys.
         EXPECT_EQ(s.ui.shortcut_overrides, (std::map<std::string, std::string>{{"a", "2"}, {"z", "3"}}));
       }},
      {"empty program list", with(R"(["krita","inkscape"])", "[]"),
       [](const Settings& s) { EXPECT_TRUE(s.onboarding.selected_programs.empty()); }},
      {"program order kept", with(R"(["krita","inkscape"])", R"(["inkscape","blender","krita"])"),
       [](const Settings& s) {
         // This is a list and not a set, so the order given must survive.
         EXPECT_EQ(s.onboarding.selected_programs,
                   (std::vector<std::string>{"inkscape", "blender", "krita"}));
       }},
      {"sections as arrays", with(R"({"keepCache":false,"maxParallel":2})", "[true,3]"),
       [](const Settings& s) {
         // By position: keepCache first, then maxParallel.
         EXPECT_EQ(s.downloads, (DownloadSettings{true, 3}));
       }},
      {"surround as array", with(R"({"paper":"light","ink":"dark"})", R"(["dark","mid"])"),
       [](const Settings& s) {
         EXPECT_EQ(s.ui.surround, (Surround{SurroundTone::Dark, SurroundTone::Mid}));
       }},
      {"root as array of its eleven values",
       R"([1,["daily",null],[false],"/p","/q","/lib",[false,1],["direct",true],["Ana"],)"
       R"(["paper","compact","full",80,"ink",["mid","mid"],2.5,false,{"k":"v"}],)"
       R"(["done",6,["krita"],false,"t"]])",
       [](const Settings& s) {
         // The library folder is the sixth of the eleven values, so finding it here shows that the
         // positions before it were counted correctly.
         EXPECT_EQ(s.library_root, "/lib");
         EXPECT_EQ(s.ui.zoom_percent, 80u);
         EXPECT_EQ(s.ui.calibration_px_per_mm, 2.5);
         EXPECT_EQ(s.onboarding.status, OnboardingStatus::Done);
         EXPECT_EQ(s.onboarding.updated_at, "t");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_settings(c.text);
    // Stops before the value is used; the error text is fetched only on failure.
    ASSERT_TRUE(read) << read.error().text();
    c.check(*read);
  }
}

TEST(SettingsDocument, MissingOptionalsAreWrittenBackAsNull) {
  std::string text = with(R"("libraryRoot":null,)", "");
  auto read = parse_settings(text);
  ASSERT_TRUE(read);
  // A missing libraryRoot reads as absent and is written as null, so saving brings the key back
  // and the text equals the full default again.
  EXPECT_EQ(settings_to_compact_json(*read), kDefaultCompact);
}

// A document that must be refused, with the start of the message that names the cause.
struct RefusedCase {
  const char* name;
  std::string text;
  std::string message;  // the reader's message starts with this
};

TEST(SettingsDocument, RefusesBreachesOfTheForm) {
  // Unlike the optional values, required ones may be neither missing nor null, and a known key may
  // not be repeated. With catalog and programsDir both gone, catalog is reported because it comes
  // first in the declared order. Both 100.5 and 1e2 count as floating point, although 1e2 equals
  // 100. The number limits follow the types: 256 is one too many for u8, and 4294967296 is one too
  // many for u32. An array that is too short reports its length, while a section array that is too
  // long reports trailing characters.
  const RefusedCase cases[] = {
      {"empty object", "{}", "missing field `schemaVersion`"},
      {"empty text", "", "EOF while parsing a value"},
      {"whitespace only", " \n ", "EOF while parsing a value"},
      {"byte-order mark", "\xEF\xBB\xBF" + std::string(kDefaultCompact), "expected value"},
      {"text after the root", std::string(kDefaultCompact) + "{}", "trailing characters"},
      {"stray character", std::string(kDefaultCompact) + " x", "trailing characters"},
      {"malformed", std::string(kDefaultCompact.substr(0, 40)), "EOF while parsing"},
      {"ui lacks shortcutOverrides", with(R"(,"shortcutOverrides":{})", ""),
       "missing field `shortcutOverrides`"},
      {"first missing key in key order",
       with(R"("catalog":{"autoRefresh":true},"programsDir":"/data/programs",)", ""),
       "missing field `catalog`"},
      {"onboarding missing",
       with(R"(,"onboarding":{"status":"notStarted","step":0,"selectedPrograms":["krita","inkscape"],)"
            R"("applySetup":true,"updatedAt":null})",
            ""),
       "missing field `onboarding`"},
      {"duplicate key", with(R"({"schemaVersion":1,)", R"({"schemaVersion":1,"schemaVersion":1,)"),
       "duplicate field `schemaVersion`"},
      {"null for a required key", with(R"("density":"normal")", R"("density":null)"), "expected value"},
      {"null for a required text", with(R"("displayName":"")", R"("displayName":null)"),
       "invalid type: null, expected a string"},
      {"enum in another case", with(R"("theme":"system")", R"("theme":"System")"),
       "unknown variant `System`, expected one of `system`, `paper`, `ink`"},
      {"unknown enum", with(R"("frequency":"weekly")", R"("frequency":"monthly")"),
       "unknown variant `monthly`"},
      {"negative zoom", with(R"("zoomPercent":100)", R"("zoomPercent":-1)"), "invalid value: integer `-1`"},
      {"zoom with a fraction", with(R"("zoomPercent":100)", R"("zoomPercent":100.5)"),
       "invalid type: floating point `100.5`"},
      {"zoom with an exponent", with(R"("zoomPercent":100)", R"("zoomPercent":1e2)"),
       "invalid type: floating point"},
      {"zoom above u32", with(R"("zoomPercent":100)", R"("zoomPercent":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {"maxParallel above 255", with(R"("maxParallel":2)", R"("maxParallel":256)"),
       "invalid value: integer `256`, expected u8"},
      {"boolean as text", with(R"("keepCache":false)", R"("keepCache":"false")"), "invalid type: string"},
      {"number among the overrides", with(R"("shortcutOverrides":{})", R"("shortcutOverrides":{"a":1})"),
       "invalid type: integer `1`, expected a string"},
      {"program list of numbers", with(R"(["krita","inkscape"])", "[1]"), "invalid type: integer `1`"},
      {"calibration as text", with(R"("calibrationPxPerMm":null)", R"("calibrationPxPerMm":"4")"),
       "invalid type: string"},
      {"section of the wrong type", with(R"("catalog":{"autoRefresh":true})", R"("catalog":true)"),
       "invalid type: boolean `true`, expected struct CatalogSettings"},
      {"root of ten values",
       R"([1,["daily",null],[false],"/p","/q",null,[false,1],["direct",true],["Ana"],)"
       R"(["paper","compact","full",80,"ink",["mid","mid"],2.5,false,{}]])",
       "invalid length 10, expected struct Settings with 11 elements"},
      {"section array one long", with(R"({"keepCache":false,"maxParallel":2})", "[true,3,1]"),
       "trailing characters"},
      {"surround array one short", with(R"({"paper":"light","ink":"dark"})", R"(["dark"])"),
       "invalid length 1, expected struct Surround with 2 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_settings(c.text);
    // Must stop here on success, since error() is read below.
    ASSERT_FALSE(read);
    // Only the start is compared, so table entries may leave out the rest of a long message.
    // substr shortens itself when the message is shorter than expected, so that case fails without
    // throwing.
    EXPECT_EQ(read.error().message.substr(0, c.message.size()), c.message) << read.error().text();
    // A line is reported even for the empty text, so 0 never appears in these cases.
    EXPECT_NE(read.error().line, 0u);
  }
}

// The measured text is an array of two objects, ui and onboarding, without their keys. The
// expectation is cut out of the default text instead of being written a second time.
TEST(SettingsDocument, SizeMeasureIsTheCompactPairOfUiAndOnboarding) {
  const std::string text = ui_and_onboarding_compact_json(defaults());
  const std::string whole(kDefaultCompact);
  // "theme" is the first key of ui, so this finds the opening brace of that object.
  const auto ui = whole.find(R"({"theme")");
  const auto end = whole.size() - 1;  // the root's closing brace
  // The first piece runs from that brace up to the comma before "onboarding". The second starts at
  // the brace before "status" and stops just short of the root's closing brace.
  const std::string expected = "[" + whole.substr(ui, whole.find(R"(,"onboarding":)") - ui) + "," +
                               whole.substr(whole.find(R"({"status")"), end - whole.find(R"({"status")")) +
                               "]";
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace veltro
