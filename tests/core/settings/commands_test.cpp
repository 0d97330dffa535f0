/*
 * Checks how a patch changes the stored settings: the text is parsed, settings_update validates
 * and applies it, and the answer is a view with the home folder shortened. A test compares up to
 * three results, which are the answer, the store's snapshot and the file on disk. A refused patch
 * or a failed write must leave the earlier settings in place. The last test runs two threads
 * against one store to show that no update gets lost.
 */
#include "settings/commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/temp_dir.hpp"
#include "error/convert.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A missing file gives an empty string, just like an empty file.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Repeats whole pieces, so a character of several bytes is never cut.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class SettingsUpdate : public ::testing::Test {
 protected:
  SettingsUpdate() : store_(dir_.path() / "config" / "settings.json", initial()) {}

  // Static, so the constructor can call it while the members are still being built. The values
  // differ from the defaults, which makes a cleared field distinguishable from an untouched one.
  static Settings initial() {
    Settings s = default_settings("/home/u/.local/share/veltro/data", "/home/u/Dokumente");
    s.ui.calibration_px_per_mm = 4.0;
    s.ui.shortcut_overrides = {{"a", "1"}, {"b", "2"}};
    s.profile.display_name = "Ana";
    s.onboarding.updated_at = "gestern";
    return s;
  }

  // Runs the whole path from text to answer. An unreadable patch is recorded as a failure and
  // returned under the field name "test", which no case expects.
  Result<Settings> update(std::string_view patch_text) {
    auto patch = parse_settings_patch(patch_text);
    EXPECT_TRUE(patch) << patch.error().text();
    if (!patch) return fail(invalid_input_error("test", "unreadable"));
    return settings_update(store_, *patch, kHome);
  }

  const std::optional<fs::path> kHome = fs::path("/home/u");
  test::TempDir dir_;
  SettingsStore store_;
};

// Either expect is set and the patch must succeed, or it is null and field names what was refused.
struct UpdateCase {
  std::string patch;
  void (*expect)(Settings&);  // the change to the stored settings, or nullptr when refused
  const char* field;          // refused: the field named
};

TEST_F(SettingsUpdate, AppliesOrRefusesWhole) {
  // Null clears calibrationPxPerMm and updatedAt, but means "not given" for displayName and
  // selectedPrograms. The zoom cases sit on the limits: 200 passes, while 201 and 49 do not. With
  // theme "ink" and zoom 500 together, the valid theme must not be kept either. The
  // 70000-character shortcut is refused under the section name "ui", not under a single field.
  const UpdateCase cases[] = {
      {"{}", [](Settings&) {}, nullptr},
      {R"({"ui":{"calibrationPxPerMm":null}})", [](Settings& s) { s.ui.calibration_px_per_mm.reset(); },
       nullptr},
      {R"({"ui":{"calibrationPxPerMm":0.5}})", nullptr, "ui.calibrationPxPerMm"},
      {R"({"profile":{"displayName":null}})", [](Settings&) {}, nullptr},
      {R"({"profile":{"displayName":""}})", [](Settings& s) { s.profile.display_name.clear(); }, nullptr},
      {R"({"downloads":{"maxParallel":4}})", nullptr, "downloads.maxParallel"},
      {R"({"ui":{"zoomPercent":200}})", [](Settings& s) { s.ui.zoom_percent = 200; }, nullptr},
      {R"({"ui":{"zoomPercent":201}})", nullptr, "ui.zoomPercent"},
      {R"({"ui":{"zoomPercent":49}})", nullptr, "ui.zoomPercent"},
      {R"({"onboarding":{"step":7}})", nullptr, "onboarding.step"},
      {R"({"ui":{"surround":{"paper":"dark","ink":"light"}}})",
       [](Settings& s) {
         s.ui.surround = {SurroundTone::Dark, SurroundTone::Light};
       },
       nullptr},
      {R"({"ui":{"shortcutOverrides":{}}})", [](Settings& s) { s.ui.shortcut_overrides.clear(); }, nullptr},
      {R"({"ui":{"shortcutOverrides":{"c":"3"}}})",
       [](Settings& s) {
         // The given map replaces the stored one, so "a" and "b" are gone.
         s.ui.shortcut_overrides = {{"c", "3"}};
       },
       nullptr},
      {R"({"onboarding":{"selectedPrograms":[]}})",
       [](Settings& s) { s.onboarding.selected_programs.clear(); }, nullptr},
      {R"({"onboarding":{"selectedPrograms":null}})", [](Settings&) {}, nullptr},
      {R"({"onboarding":{"updatedAt":null}})", [](Settings& s) { s.onboarding.updated_at.reset(); }, nullptr},
      {R"({"onboarding":{"updatedAt":"keine Zeit"}})",
       [](Settings& s) { s.onboarding.updated_at = "keine Zeit"; }, nullptr},
      {R"({"programsDir":"/x","schemaVersion":2})", [](Settings&) {}, nullptr},
      {R"({"ui":{"theme":"ink","zoomPercent":500}})", nullptr, "ui.zoomPercent"},
      {R"({"ui":{"shortcutOverrides":{"k":")" + std::string(70000, 'x') + R"("}}})", nullptr, "ui"},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters because one patch is about 70000 long.
    SCOPED_TRACE(c.patch.substr(0, 80));
    // Start every case from the same stored state.
    ASSERT_TRUE(store_.modify([](Settings& s) -> Result<void> {
      s = initial();
      return {};
    }));
    // A file found after this point can only come from the update under test.
    fs::remove(store_.path());
    const auto result = update(c.patch);
    // Stays at the initial state for a refused patch, so the final comparison then proves that
    // nothing changed.
    Settings expected = initial();
    if (c.expect == nullptr) {
      ASSERT_FALSE(result);
      const AppError error = to_app_error(result.error());
      ASSERT_TRUE(std::holds_alternative<AppError::InvalidInput>(error.v));
      EXPECT_EQ(std::get<AppError::InvalidInput>(error.v).field, c.field);
      EXPECT_FALSE(fs::exists(store_.path()));  // nothing written
    } else {
      ASSERT_TRUE(result) << diagnostic(result.error());
      c.expect(expected);
      EXPECT_EQ(*result, settings_view(expected, kHome));
      // Written also when nothing changed.
      EXPECT_EQ(read_text(store_.path()), settings_to_pretty_json(expected) + "\n");
    }
    EXPECT_EQ(store_.snapshot(), expected);
  }
}

TEST_F(SettingsUpdate, NameLengthCountsCharacters) {
  // 80 umlauts take 160 bytes in UTF-8 and pass, while 81 plain letters take only 81 bytes and are
  // refused. A limit counted in bytes would not give this result.
  EXPECT_TRUE(update(R"({"profile":{"displayName":")" + repeat("ä", 80) + "\"}}"));
  auto refused = update(R"({"profile":{"displayName":")" + std::string(81, 'a') + "\"}}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), invalid_input_error("profile.displayName", "höchstens 80 Zeichen"));
  // The refused second name leaves the first one stored.
  EXPECT_EQ(store_.snapshot().profile.display_name, repeat("ä", 80));
}

TEST_F(SettingsUpdate, AnswerIsTheViewAndTheFileHoldsFullPaths) {
  auto result = update(R"({"catalog":{"autoRefresh":false}})");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->projects_dir, "~/Dokumente/Veltro Studio/Projekte");
  EXPECT_EQ(result->programs_dir, "~/.local/share/veltro/data/programs");
  EXPECT_NE(read_text(store_.path()).find("\"/home/u/Dokumente/Veltro Studio/Projekte\""), std::string::npos);
  EXPECT_EQ(settings_get(store_, kHome), *result);
  // Without a home folder nothing is shortened, so the view equals the stored settings.
  EXPECT_EQ(settings_get(store_, std::nullopt), store_.snapshot());
}

TEST_F(SettingsUpdate, FailedWriteChangesNothing) {
  // A regular file stands where the settings folder would have to be, so the write fails whatever
  // rights the user has.
  std::ofstream(dir_.path() / "blocker") << "";
  SettingsStore blocked(dir_.path() / "blocker" / "settings.json", initial());
  auto patch = parse_settings_patch(R"({"ui":{"theme":"ink"}})");
  ASSERT_TRUE(patch);
  auto result = settings_update(blocked, *patch, kHome);
  ASSERT_FALSE(result);
  const AppError error = to_app_error(result.error());
  EXPECT_TRUE(std::holds_alternative<AppError::Io>(error.v) ||
              std::holds_alternative<AppError::PermissionDenied>(error.v));
  // The new theme must not remain in memory when it could not be saved.
  EXPECT_EQ(settings_get(blocked, std::nullopt), initial());
}

TEST_F(SettingsUpdate, ConcurrentUpdatesAreAllKept) {
  constexpr int kRounds = 20;
  std::vector<Settings> zoom_answers, step_answers;
  // Each thread appends only to its own vector, and both are read after the joins, so the vectors
  // need no lock.
  std::thread zoom([&] {
    for (int i = 1; i <= kRounds; ++i) {
      auto answer = update(R"({"ui":{"zoomPercent":)" + std::to_string(100 + i) + "}}");
      if (answer) zoom_answers.push_back(*answer);
    }
  });
  std::thread step([&] {
    for (int i = 1; i <= kRounds; ++i) {
      auto answer = update(R"({"onboarding":{"step":)" + std::to_string(i % 7) + R"(,"updatedAt":")" +
                           std::to_string(i) + "\"}}");
      if (answer) step_answers.push_back(*answer);
    }
  });
  zoom.join();
  step.join();
  // Full lists prove that no update failed, and they make back() and the indexing below valid.
  ASSERT_EQ(zoom_answers.size(), static_cast<std::size_t>(kRounds));
  ASSERT_EQ(step_answers.size(), static_cast<std::size_t>(kRounds));

  const Settings final = store_.snapshot();
  EXPECT_EQ(final.ui.zoom_percent, 100u + kRounds);
  // The last round is 20, and 20 % 7 leaves 6.
  EXPECT_EQ(final.onboarding.step, static_cast<std::uint32_t>(kRounds % 7));
  EXPECT_EQ(final.onboarding.updated_at, std::to_string(kRounds));
  // Whichever came last answered with both changes.
  const Settings& last_zoom = zoom_answers.back();
  const Settings& last_step = step_answers.back();
  EXPECT_TRUE(last_zoom == settings_view(final, kHome) || last_step == settings_view(final, kHome));
  // Each answer reflects every earlier change of its own thread.
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(zoom_answers[i].ui.zoom_percent, 101u + i);
  auto on_disk = parse_settings(read_text(store_.path()));
  ASSERT_TRUE(on_disk);
  // The file must hold the final state too, so an older state may not be written over a newer one.
  EXPECT_EQ(*on_disk, final);
}

}  // namespace
}  // namespace veltro
