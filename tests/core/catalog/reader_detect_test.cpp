/*
 * Runs the readers for a program's detection hints and setup link on small JSON texts and checks
 * what they accept and the exact message they refuse with. Each text goes through
 * json::read_document, which yields the value or an error; the failure tables use outcome to turn
 * either into one string. The texts in those tables have no line breaks, so a column is simply the
 * position of a character in the text. The readers differ on a top-level null: read_detect_spec
 * refuses it, read_setup_spec takes it as no link.
 */
#include "catalog/reader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// Gives ok or the error text, so a text that is wrongly accepted shows up as ok beside the
// expected message. The value itself is dropped, which is why the tests of values call
// read_document themselves.
template <class F>
std::string outcome(std::string_view text, F&& read_fn) {
  auto result = json::read_document(text, std::forward<F>(read_fn));
  return result ? "ok" : result.error().text();
}

struct Case {
  std::string text;
  std::string error;
};

// --- Detection hints ----------------------------------------------------------

TEST(CatalogReaderDetect, MessagesAndPositions) {
  // A scalar is reported at its last character, an array or object at the character before its
  // bracket: {"linux":1} gives column 10, the digit, but {"macos":[]} gives 9, the colon. A
  // repeated key is reported at its closing quote. Lists and versionProbe refuse null. The member
  // hint is unknown, yet its broken array still fails, because skipped values are parsed too.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct DetectSpec at line 1 column 4"},
      {"[]", "invalid type: sequence, expected struct DetectSpec at line 1 column 0"},
      {R"({"windows":{"exeNames":null}})", "invalid type: null, expected a sequence at line 1 column 27"},
      {R"({"windows":{"exeNames":["a.exe",7]}})",
       "invalid type: integer `7`, expected a string at line 1 column 33"},
      {R"({"windows":{"exeNames":["a.exe"],"exeNames":["a.exe"]}})",
       "duplicate field `exeNames` at line 1 column 43"},
      {R"({"windows":{"steamAppId":-1}})", "invalid value: integer `-1`, expected u64 at line 1 column 27"},
      {R"({"windows":{"steamAppId":365670.0}})",
       "invalid type: floating point `365670.0`, expected u64 at line 1 column 33"},
      {R"({"windows":{"steamAppId":"365670"}})",
       R"(invalid type: string "365670", expected u64 at line 1 column 33)"},
      {R"({"windows":{"steamAppId":true}})",
       "invalid type: boolean `true`, expected u64 at line 1 column 29"},
      {R"({"windows":{"knownPaths":{}}})", "invalid type: map, expected a sequence at line 1 column 25"},
      {R"({"windows":{"msStorePackageFamily":1}})",
       "invalid type: integer `1`, expected a string at line 1 column 36"},
      {R"({"windows":"blender.exe"})",
       R"(invalid type: string "blender.exe", expected struct WindowsDetect at line 1 column 24)"},
      {R"({"macos":[]})", "invalid type: sequence, expected struct MacDetect at line 1 column 9"},
      {R"({"macos":{"appNames":null}})", "invalid type: null, expected a sequence at line 1 column 25"},
      {R"({"linux":1})", "invalid type: integer `1`, expected struct LinuxDetect at line 1 column 10"},
      {R"({"linux":{"versionProbe":null}})", "invalid type: null, expected a boolean at line 1 column 29"},
      {R"({"linux":{"versionProbe":1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 26"},
      {R"({"linux":{"hint":{"a":[1,2}}})", "expected `,` or `]` at line 1 column 27"},
      {R"({"windows":null,"windows":null})", "duplicate field `windows` at line 1 column 25"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_detect_spec), c.error) << c.text;
}

TEST(CatalogReaderDetect, EmptyObjectAndNullSystemsGiveNoHints) {
  // In the third text, Windows with a capital letter and android are unknown names. They are
  // skipped with their contents, and android may even occur twice, while a repeated known name is
  // an error.
  const char* cases[] = {
      "{}",
      R"({"windows":null,"macos":null,"linux":null})",
      R"({"Windows":{"exeNames":["x.exe"]},"android":{"a":[{"b":[]}]},"android":1})",
  };
  for (const char* text : cases) {
    auto detect = json::read_document(text, read_detect_spec);
    ASSERT_TRUE(detect) << text;
    EXPECT_EQ(*detect, DetectSpec{}) << text;
  }
}

// An empty object is not the same as null: each system is present here, with its hints at their
// defaults.
TEST(CatalogReaderDetect, AbsentListsAreEmptyAndFlagsFalse) {
  auto detect = json::read_document(R"({"windows":{},"macos":{},"linux":{}})", read_detect_spec);
  ASSERT_TRUE(detect) << detect.error().text();
  EXPECT_EQ(detect->windows, WindowsDetect{});
  EXPECT_EQ(detect->macos, MacDetect{});
  // linux is dereferenced below, so its absence has to end the test.
  ASSERT_TRUE(detect->linux);
  EXPECT_FALSE(detect->linux->version_probe);
  EXPECT_TRUE(detect->linux->app_image_globs.empty());
  EXPECT_FALSE(detect->windows->steam_app_id);
}

TEST(CatalogReaderDetect, ReadsEveryHintAsWritten) {
  // Texts stay exactly as written (escapes resolved, nothing trimmed); lists
  // keep order and duplicates.
  const std::string text = R"({
  "windows": {
    "uninstallDisplayNamePrefixes": ["Blender", " Blender"],
    "exeNames": ["blender.exe", "blender.exe"],
    "knownPaths": ["{ProgramFiles}\\Blender Foundation\\Blender *\\blender.exe", "{LocalAppData}\\B\\b.exe"],
    "steamAppId": 365670,
    "msStorePackageFamily": "BlenderFoundation.Blender_ppwjx1n5r4v9t"
  },
  "macos": {"bundleIds": ["org.blenderfoundation.blender"], "appNames": ["Blender.app"]},
  "linux": {
    "flatpakIds": ["org.blender.Blender"], "snapNames": ["blender"], "binNames": ["blender"],
    "appImageGlobs": ["blender-*.AppImage", "[broken"], "versionProbe": true
  }
})";
  auto detect = json::read_document(text, read_detect_spec);
  ASSERT_TRUE(detect) << detect.error().text();
  const WindowsDetect windows{
      {"Blender", " Blender"},
      {"blender.exe", "blender.exe"},
      {"{ProgramFiles}\\Blender Foundation\\Blender *\\blender.exe", "{LocalAppData}\\B\\b.exe"},
      365670u,
      "BlenderFoundation.Blender_ppwjx1n5r4v9t"};
  EXPECT_EQ(detect->windows, windows);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces.
  EXPECT_EQ(detect->macos, (MacDetect{{"org.blenderfoundation.blender"}, {"Blender.app"}}));
  EXPECT_EQ(detect->linux,
            (LinuxDetect{
                {"org.blender.Blender"}, {"blender"}, {"blender"}, {"blender-*.AppImage", "[broken"}, true}));
}

// For these two members null counts as absent, whereas a null list is refused in the table above.
TEST(CatalogReaderDetect, NullSteamNumberAndStoreFamilyAreAbsent) {
  auto detect =
      json::read_document(R"({"windows":{"steamAppId":null,"msStorePackageFamily":null}})", read_detect_spec);
  ASSERT_TRUE(detect && detect->windows) << detect.error().text();
  EXPECT_FALSE(detect->windows->steam_app_id);
  EXPECT_FALSE(detect->windows->ms_store_package_family);
}

// --- Setup link -------------------------------------------------------------------

TEST(CatalogReaderSetup, MessagesAndPositions) {
  // Missing fields are reported at the closing brace, and only the first is named: the second text
  // lacks packId and roots but reports packId. A null configVersionDir fails at column 104, the
  // first letter of null, while a null root is reported at its last letter. A root may also be an
  // object with one known name and a null value; the rows with fonts, 1, a second key and no key
  // each break one part of that form.
  const Case cases[] = {
      {R"({"packId":"krita","versionRange":">=5.2, <6"})", "missing field `roots` at line 1 column 45"},
      {R"({"versionRange":">=5.2, <6"})", "missing field `packId` at line 1 column 28"},
      {R"({"packId":null,"versionRange":">=5.2, <6","roots":["kritaResources","userFonts"]})",
       "invalid type: null, expected a string at line 1 column 14"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources","userFonts"],"configVersionDir":"MajorMinor"})",
       "unknown variant `MajorMinor`, expected `none` or `majorMinor` at line 1 column 115"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources","userFonts"],"configVersionDir":null})",
       "expected value at line 1 column 104"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources","userfonts"]})",
       "unknown variant `userfonts`, expected one of `kritaResources`, `inkscapeProfile`, `blenderConfig`, "
       "`blenderScripts`, `blenderExtensions`, `blenderExtensionConfig`, `kdenliveData`, "
       "`kdenliveLocalData`, `userFonts`, `projectTemplates` at line 1 column 82"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources",1]})",
       "invalid type: integer `1`, expected enum RootKind at line 1 column 72"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources",null]})",
       "invalid type: null, expected enum RootKind at line 1 column 75"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources",["userFonts"]]})",
       "invalid type: sequence, expected enum RootKind at line 1 column 71"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources",{"fonts":null}]})",
       "unknown variant `fonts`, expected one of `kritaResources`, `inkscapeProfile`, `blenderConfig`, "
       "`blenderScripts`, `blenderExtensions`, `blenderExtensionConfig`, `kdenliveData`, "
       "`kdenliveLocalData`, `userFonts`, `projectTemplates` at line 1 column 80"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources",{"userFonts":1}]})",
       "invalid type: integer `1`, expected unit at line 1 column 85"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources",{"userFonts":null,"x":null}]})",
       "expected value at line 1 column 89"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources",{}]})",
       "invalid value: map, expected map with a single key at line 1 column 73"},
      {R"({"packId":"krita","versionRange":">=5.2, <6","roots":null})",
       "invalid type: null, expected a sequence at line 1 column 57"},
      {R"({"packId":"krita","packId":"krita","versionRange":">=5.2, <6","roots":["kritaResources","userFonts"]})",
       "duplicate field `packId` at line 1 column 26"},
      {R"("krita")", R"(invalid type: string "krita", expected struct SetupSpec at line 1 column 7)"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_setup_spec), c.error) << c.text;
}

// There are two levels here: setup tells whether the read worked, *setup whether a link is
// present.
TEST(CatalogReaderSetup, NullIsNoSetupLink) {
  auto setup = json::read_document("null", read_setup_spec);
  ASSERT_TRUE(setup);
  EXPECT_FALSE(*setup);
}

TEST(CatalogReaderSetup, ReadsRootsAndTheVersionDirectoryRule) {
  struct Expect {
    const char* text;
    std::vector<RootKind> roots;
    ConfigVersionDir dir;
  };
  // The first text puts configVersionDir before roots, so the order of keys is free. The second
  // shows that an empty version range and an empty list of roots are accepted. The third leaves
  // configVersionDir out, which must give None, and has an unknown member x that is ignored.
  const Expect cases[] = {
      {R"({"packId":"blender","versionRange":">=4.2, <6","configVersionDir":"majorMinor",)"
       R"("roots":["blenderConfig","blenderScripts","blenderExtensions","blenderExtensionConfig"]})",
       {RootKind::BlenderConfig, RootKind::BlenderScripts, RootKind::BlenderExtensions,
        RootKind::BlenderExtensionConfig},
       ConfigVersionDir::MajorMinor},
      {R"({"packId":"k","versionRange":"","roots":[],"configVersionDir":"none"})",
       {},
       ConfigVersionDir::None},
      // The setup records' object form of a root name is read too.
      {R"({"packId":"k","versionRange":"*","roots":[{"userFonts":null}, { "kdenliveData" : null }],"x":1})",
       {RootKind::UserFonts, RootKind::KdenliveData},
       ConfigVersionDir::None},
  };
  for (const auto& c : cases) {
    auto setup = json::read_document(c.text, read_setup_spec);
    // A failed read and a null link would both break the lines below. The message tells them apart
    // and asks for error() only after a failed read.
    ASSERT_TRUE(setup && *setup) << c.text << ": " << (setup ? "null" : setup.error().text());
    EXPECT_EQ((*setup)->roots, c.roots) << c.text;
    EXPECT_EQ((*setup)->config_version_dir, c.dir) << c.text;
  }
}

}  // namespace
}  // namespace veltro
