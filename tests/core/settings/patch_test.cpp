/*
 * Tests the reader that turns a JSON request into a SettingsPatch, and the step that applies a
 * patch to settings. A patch has to tell an absent field from a given one, and for two fields also
 * from an explicit null that clears the value. The reader tests cover these states, the array
 * forms and the refusals by type or number range. The last test applies one broad patch and then
 * an empty one.
 */
#include "settings/patch.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

// The checks are lambdas without captures, which convert to plain function pointers. An ASSERT
// inside one ends only that check.
struct ReadCase {
  const char* text;
  void (*check)(const SettingsPatch&);
};

TEST(SettingsPatchReader, ReadsEveryState) {
  // Folder paths, the schema version and lastCheckAt are accepted but leave no trace in the patch,
  // so a request cannot change them this way.
  const ReadCase cases[] = {
      {"{}", [](const SettingsPatch& p) { EXPECT_EQ(p, SettingsPatch{}); }},
      {"[]", [](const SettingsPatch& p) { EXPECT_EQ(p, SettingsPatch{}); }},
      {R"({"schemaVersion":2,"programsDir":"/x","projectsDir":"/y","libraryRoot":"/z"})",
       [](const SettingsPatch& p) { EXPECT_EQ(p, SettingsPatch{}); }},
      {R"({"updates":{"lastCheckAt":"2026-01-01T00:00:00Z","frequency":"never"}})",
       [](const SettingsPatch& p) { EXPECT_EQ(p.updates, (UpdatesPatch{UpdateFrequency::Never})); }},
      {R"({"ui":null,"profile":{"displayName":null}})",
       [](const SettingsPatch& p) {
         EXPECT_FALSE(p.ui);
         // The section counts as given although its only field does not: null for displayName
         // means "leave it alone".
         ASSERT_TRUE(p.profile);
         EXPECT_FALSE(p.profile->display_name);
       }},
      {R"({"profile":{"displayName":""}})",
       [](const SettingsPatch& p) { EXPECT_EQ(p.profile->display_name, ""); }},
      {R"({"ui":{"calibrationPxPerMm":null}})",
       [](const SettingsPatch& p) {
         // The outer optional says the field was given, the inner one that it was null. Applying
         // this clears the calibration, whereas an absent field has an empty outer optional.
         ASSERT_TRUE(p.ui->calibration_px_per_mm);
         EXPECT_FALSE(*p.ui->calibration_px_per_mm);
       }},
      {R"({"ui":{"calibrationPxPerMm":4}})",
       [](const SettingsPatch& p) { EXPECT_EQ(p.ui->calibration_px_per_mm, std::optional<double>(4.0)); }},
      {R"({"ui":{}})", [](const SettingsPatch& p) { EXPECT_FALSE(p.ui->calibration_px_per_mm); }},
      {R"({"onboarding":{"updatedAt":null,"selectedPrograms":null}})",
       [](const SettingsPatch& p) {
         // make_optional keeps the outer layer filled around an empty inner one. A plain nullopt
         // would stand for "not given" instead.
         EXPECT_EQ(p.onboarding->updated_at, std::make_optional(std::optional<std::string>()));
         EXPECT_FALSE(p.onboarding->selected_programs);
       }},
      {R"({"onboarding":{"updatedAt":"keine Zeit","selectedPrograms":[]}})",
       [](const SettingsPatch& p) {
         EXPECT_EQ(p.onboarding->updated_at, std::optional<std::optional<std::string>>("keine Zeit"));
         // An empty list is a value that replaces the stored one, unlike null in the case above.
         EXPECT_EQ(p.onboarding->selected_programs, std::vector<std::string>{});
       }},
      {R"({"ui":{"surround":{"ink":"mid","paper":"dark"},"shortcutOverrides":{"a":"b"}}})",
       [](const SettingsPatch& p) {
         // Keys are matched by name, so "ink" may come first, while the struct takes paper first.
         EXPECT_EQ(p.ui->surround, (Surround{SurroundTone::Dark, SurroundTone::Mid}));
         EXPECT_EQ(p.ui->shortcut_overrides, (std::map<std::string, std::string>{{"a", "b"}}));
       }},
      {R"({"ui":{"surround":["light","light"]}})",
       [](const SettingsPatch& p) {
         EXPECT_EQ(p.ui->surround, (Surround{SurroundTone::Light, SurroundTone::Light}));
       }},
      // Array forms may stop early.
      {R"([null,[false],[true,3]])",
       [](const SettingsPatch& p) {
         // Positions stand for sections: null skips updates, [false] is the catalog and [true,3]
         // the downloads. The sections after the end stay absent.
         EXPECT_FALSE(p.updates);
         EXPECT_EQ(p.catalog, (CatalogPatch{false}));
         EXPECT_EQ(p.downloads, (DownloadsPatch{true, 3}));
         EXPECT_FALSE(p.linux_patch);
       }},
      {R"({"linux":["extract"]})",
       [](const SettingsPatch& p) {
         EXPECT_EQ(p.linux_patch, (LinuxPatch{AppImageMode::Extract, std::nullopt}));
       }},
      // The request arrives as a parsed value, which keeps the later of two keys.
      {R"({"ui":{"theme":"ink","theme":null}})", [](const SettingsPatch& p) { EXPECT_FALSE(p.ui->theme); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto patch = parse_settings_patch(c.text);
    ASSERT_TRUE(patch) << patch.error().text();
    c.check(*patch);
  }
}

TEST(SettingsPatchReader, RefusesUnreadableRequests) {
  // The number 2.0 is refused although it is whole, and 4294967296 is one more than 32 bits can
  // hold. Surround must be complete even in a patch. The array of eight nulls is one longer than
  // the seven sections. A value that fits its type but breaks a limit, such as maxParallel 4, is
  // not refused here but by settings_update.
  const char* const cases[] = {
      "null",
      "5",
      "\"ui\"",
      R"({"downloads":{"maxParallel":300}})",
      R"({"downloads":{"maxParallel":-1}})",
      R"({"downloads":{"maxParallel":2.0}})",
      R"({"downloads":{"maxParallel":"2"}})",
      R"({"ui":{"zoomPercent":4294967296}})",
      R"({"ui":{"theme":"Paper"}})",
      R"({"ui":{"surround":{"paper":"light"}}})",
      R"({"ui":{"surround":["light"]}})",
      R"({"ui":{"surround":["light","dark","mid"]}})",
      R"({"ui":{"singleKeyShortcuts":1}})",
      R"({"ui":{"shortcutOverrides":{"a":1}}})",
      R"({"onboarding":{"selectedPrograms":["a",2]}})",
      R"({"catalog":{"autoRefresh":"true"}})",
      R"({"catalog":5})",
      R"([null,null,null,null,null,null,null,null])",
      R"({"profile":[null,null]})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_settings_patch(text));
  }
  auto surround = parse_settings_patch(R"({"ui":{"surround":{"ink":"light"}}})");
  ASSERT_FALSE(surround);
  EXPECT_EQ(surround.error().message, "missing field `paper`");
  // The array form of profile has room for one value, the display name.
  auto too_long = parse_settings_patch(R"({"profile":["a","b"]})");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message, "invalid length 2, expected fewer elements in array");
}

TEST(SettingsPatchApply, TouchesOnlyGivenFields) {
  Settings s = default_settings("/d", "/e");
  // These values differ from the defaults, so a cleared, replaced or untouched field can be told
  // apart afterwards.
  s.ui.calibration_px_per_mm = 4.0;
  s.ui.shortcut_overrides = {{"a", "1"}, {"b", "2"}};
  s.onboarding.updated_at = "gestern";
  s.profile.display_name = "Ana";

  auto patch = parse_settings_patch(
      R"({"updates":{"frequency":"daily"},"catalog":{"autoRefresh":false},"downloads":{"keepCache":true},)"
      R"("linux":{"graphicsCompat":true},"profile":{"displayName":null},)"
      R"("ui":{"theme":"ink","density":"compact","motion":"full","zoomPercent":120,"measureColor":"paper",)"
      R"("surround":{"paper":"mid","ink":"mid"},"calibrationPxPerMm":null,"singleKeyShortcuts":false,)"
      R"("shortcutOverrides":{"c":"3"}},)"
      R"("onboarding":{"status":"inProgress","step":3,"selectedPrograms":["blender"],"applySetup":false,)"
      R"("updatedAt":"heute"}})");
  ASSERT_TRUE(patch) << patch.error().text();
  // Copied before the patch is applied, so fields not set below, such as maxParallel and the name
  // "Ana", are expected to survive.
  Settings expected = s;
  expected.updates.frequency = UpdateFrequency::Daily;
  expected.catalog.auto_refresh = false;
  expected.downloads.keep_cache = true;
  expected.linux_settings.graphics_compat = true;
  // Filled by position, so the values must follow the order in which the struct declares its
  // fields.
  expected.ui = {Theme::Ink,          Density::Compact,
                 Motion::Full,        120,
                 MeasureColor::Paper, {SurroundTone::Mid, SurroundTone::Mid},
                 std::nullopt,        false,
                 {{"c", "3"}}};
  expected.onboarding = {OnboardingStatus::InProgress, 3, {"blender"}, false, "heute"};
  apply_settings_patch(s, *patch);
  EXPECT_EQ(s, expected);

  // An empty patch must change nothing, not even reset fields to their defaults.
  apply_settings_patch(s, SettingsPatch{});
  EXPECT_EQ(s, expected);
}

}  // namespace
}  // namespace veltro
