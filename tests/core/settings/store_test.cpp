/*
 * Checks settings validation, loading, saving, the home-shortened view and code point counting by
 * calling the settings code directly. Validation cases change a set of defaults and compare the
 * complete error, field and reason together. The load and store fixtures work on real files below
 * a temporary directory that each fixture object owns. Load tests look at three results side by
 * side: the returned snapshot with its flags, what is left on disk, and the captured log. The
 * German texts are compared literally, so rewording one in the settings code means changing it
 * here as well.
 */
#include "settings/store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "core/settings/log_capture.hpp"
#include "core/temp_dir.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// The folder arguments are fixed, so two calls give equal values and a test can use this both as
// its starting point and as its expected result.
Settings defaults() { return default_settings("/data", "/docs"); }

// The count is in pieces, not bytes: repeat("ä", 80) is 160 bytes of UTF-8 but 80 code points,
// which is how the name limit is shown to count characters.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Settings whose [ui, onboarding] measure is exactly `bytes` long, grown
// through one shortcut override.
Settings with_measure(std::size_t bytes) {
  Settings s = defaults();
  // The key has to be present with an empty value before measuring, so that its quotes, colon and
  // braces are already part of the base size.
  s.ui.shortcut_overrides = {{"k", ""}};
  const std::size_t base = ui_and_onboarding_compact_json(s).size();
  // Each 'x' needs no JSON escape and so adds exactly one byte. With a base of 1000 bytes, a
  // target of 65536 takes 64536 of them. The target must not be smaller than the base, because the
  // subtraction is unsigned.
  s.ui.shortcut_overrides["k"] = std::string(bytes - base, 'x');
  return s;
}

// The change is a plain function pointer, so the lambdas in the table cannot capture anything. The
// reason is read only when a field is given.
struct ValidationCase {
  const char* name;
  void (*change)(Settings&);
  const char* field;  // nullptr: passes
  const char* reason;
};

TEST(SettingsValidation, RulesWithTheirBoundaries) {
  // Numeric limits are tested as pairs, the last accepted value beside the first refused one, such
  // as zoom 49 and 50 or 200 and 201. In the large onboarding case 7000 entries take 12 bytes each
  // with their quotes, plus commas, about 91000 bytes. That exceeds 65536, and the error names
  // "ui" although onboarding caused it.
  const ValidationCase cases[] = {
      {"defaults", [](Settings&) {}, nullptr, nullptr},
      {"schema 0", [](Settings& s) { s.schema_version = 0; }, "schemaVersion", "unbekannte Version"},
      {"schema 2", [](Settings& s) { s.schema_version = 2; }, "schemaVersion", "unbekannte Version"},
      {"parallel 0", [](Settings& s) { s.downloads.max_parallel = 0; }, "downloads.maxParallel",
       "muss 1, 2 oder 3 sein"},
      {"parallel 1", [](Settings& s) { s.downloads.max_parallel = 1; }, nullptr, nullptr},
      {"parallel 3", [](Settings& s) { s.downloads.max_parallel = 3; }, nullptr, nullptr},
      {"parallel 4", [](Settings& s) { s.downloads.max_parallel = 4; }, "downloads.maxParallel",
       "muss 1, 2 oder 3 sein"},
      {"zoom 49", [](Settings& s) { s.ui.zoom_percent = 49; }, "ui.zoomPercent",
       "muss zwischen 50 und 200 liegen"},
      {"zoom 50", [](Settings& s) { s.ui.zoom_percent = 50; }, nullptr, nullptr},
      {"zoom 200", [](Settings& s) { s.ui.zoom_percent = 200; }, nullptr, nullptr},
      {"zoom 201", [](Settings& s) { s.ui.zoom_percent = 201; }, "ui.zoomPercent",
       "muss zwischen 50 und 200 liegen"},
      {"calibration 1", [](Settings& s) { s.ui.calibration_px_per_mm = 1.0; }, nullptr, nullptr},
      {"calibration 100", [](Settings& s) { s.ui.calibration_px_per_mm = 100.0; }, nullptr, nullptr},
      {"calibration 0.99", [](Settings& s) { s.ui.calibration_px_per_mm = 0.99; }, "ui.calibrationPxPerMm",
       "muss zwischen 1 und 100 liegen"},
      {"calibration 100.01", [](Settings& s) { s.ui.calibration_px_per_mm = 100.01; },
       "ui.calibrationPxPerMm", "muss zwischen 1 und 100 liegen"},
      {"calibration infinite",
       [](Settings& s) { s.ui.calibration_px_per_mm = std::numeric_limits<double>::infinity(); },
       "ui.calibrationPxPerMm", "muss zwischen 1 und 100 liegen"},
      {"calibration NaN", [](Settings& s) { s.ui.calibration_px_per_mm = std::nan(""); },
       "ui.calibrationPxPerMm", "muss zwischen 1 und 100 liegen"},
      {"name of 80 two-byte letters", [](Settings& s) { s.profile.display_name = repeat("ä", 80); }, nullptr,
       nullptr},
      {"name of 81 letters", [](Settings& s) { s.profile.display_name = repeat("ä", 81); },
       "profile.displayName", "höchstens 80 Zeichen"},
      {"name of 81 ASCII letters", [](Settings& s) { s.profile.display_name = std::string(81, 'a'); },
       "profile.displayName", "höchstens 80 Zeichen"},
      {"step 6", [](Settings& s) { s.onboarding.step = 6; }, nullptr, nullptr},
      {"step 7", [](Settings& s) { s.onboarding.step = 7; }, "onboarding.step",
       "muss zwischen 0 und 6 liegen"},
      {"measure of 65536 bytes", [](Settings& s) { s = with_measure(65536); }, nullptr, nullptr},
      {"measure of 65537 bytes", [](Settings& s) { s = with_measure(65537); }, "ui",
       "Einstellungen zu groß (höchstens 64 KB)"},
      {"large onboarding still reports ui",
       [](Settings& s) { s.onboarding.selected_programs.assign(7000, "program-id"); }, "ui",
       "Einstellungen zu groß (höchstens 64 KB)"},
      {"folders and free texts are not checked",
       [](Settings& s) {
         // These values have to pass, so code that uses a folder or a time from validated settings
         // cannot assume it is non-empty, absolute or parsable.
         s.programs_dir = "";
         s.library_root = "relativ";
         s.updates.last_check_at = "keine Zeit";
         s.onboarding.updated_at = "";
       },
       nullptr, nullptr},
      {"first failing rule wins: parallel before zoom",
       [](Settings& s) {
         // Both values break a rule, but only one error comes back, so the expected field pins the
         // order of the checks.
         s.downloads.max_parallel = 0;
         s.ui.zoom_percent = 10;
       },
       "downloads.maxParallel", "muss 1, 2 oder 3 sein"},
      {"first failing rule wins: schema before step",
       [](Settings& s) {
         s.schema_version = 2;
         s.onboarding.step = 9;
       },
       "schemaVersion", "unbekannte Version"},
      {"first failing rule wins: name before size",
       [](Settings& s) {
         // This assignment replaces the whole object and must come first; a name set before it
         // would be lost. At 70000 bytes the size rule is broken too, so getting the name error
         // proves that the name is checked earlier.
         s = with_measure(70000);
         s.profile.display_name = std::string(81, 'a');
       },
       "profile.displayName", "höchstens 80 Zeichen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from new defaults in each round keeps one case's change from leaking into the next.
    Settings s = defaults();
    c.change(s);
    const auto result = validate_settings(s);
    if (c.field == nullptr) {
      EXPECT_TRUE(result) << diagnostic(result.error());
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), invalid_input_error(c.field, c.reason));
    }
  }
}

// Binary mode keeps line endings untouched for the byte comparisons. A file that cannot be opened
// yields an empty string, the same as an empty file, so tests about absence use fs::exists
// instead.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces any previous content. The parent folder must already exist, since the stream creates
// only the file.
void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
// Folders count as well as files, which the folder tests rely on. The order is whatever the
// directory iterator gives.
std::vector<fs::path> set_aside_files(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) out.push_back(entry.path());
  }
  return out;
}

class SettingsLoad : public ::testing::Test {
 protected:
  AppPaths paths() const {
    AppPaths p;
    p.data_dir = dir_.path() / "data";
    p.config_dir = dir_.path() / "config";
    p.documents_dir = dir_.path() / "docs";
    return p;
  }
  fs::path file() const { return paths().config_dir / "settings.json"; }
  Settings expected_defaults() const { return default_settings(paths().data_dir, paths().documents_dir); }

  // Only the config folder is created; the data and documents folders are just names here. The
  // tests need it for write_text and for listing set-aside files, because iterating a missing
  // directory throws.
  void SetUp() override { fs::create_directories(paths().config_dir); }

  test::TempDir dir_;
};

TEST_F(SettingsLoad, MissingFileGivesDefaultsSilently) {
  settings_test::LogCapture log;
  LoadedSettings loaded = load_settings(paths());
  EXPECT_EQ(loaded.store.snapshot(), expected_defaults());
  EXPECT_EQ(loaded.store.path(), file());
  EXPECT_FALSE(loaded.unusable);
  EXPECT_FALSE(loaded.set_aside);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SettingsLoad, UnusableFilesAreSetAsideAndDefaultsUsed) {
  // Valid text that two cases spoil with a few extra bytes, so that nothing but the leading mark
  // or the trailing "x" can be the cause of the refusal.
  const std::string good = settings_to_pretty_json(expected_defaults());
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"whitespace only", " \n\t"},
      {"byte-order mark", "\xEF\xBB\xBF" + good},
      {"text after the root", good + "x"},
      {"bad JSON", "{\"schemaVersion\": 1,"},
      {"missing section", "{\"schemaVersion\": 1}"},
      {"invalid value", settings_to_compact_json([] {
         Settings s = default_settings("/d", "/e");
         // The resulting JSON is well formed and complete; only the range rule of 1 to 3 refuses
         // it. This covers validation as a separate step after parsing.
         s.downloads.max_parallel = 5;
         return s;
       }())},
      {"newer schema version", settings_to_compact_json([] {
         Settings s = default_settings("/d", "/e");
         s.schema_version = 2;
         return s;
       }())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case set aside; otherwise the check for exactly one such file
    // would fail from the second case on.
    for (const auto& stale : set_aside_files(paths().config_dir)) fs::remove(stale);
    write_text(file(), c.content);

    settings_test::LogCapture log;
    LoadedSettings loaded = load_settings(paths());
    EXPECT_EQ(loaded.store.snapshot(), expected_defaults());
    EXPECT_TRUE(loaded.unusable);
    EXPECT_TRUE(loaded.set_aside);
    EXPECT_FALSE(fs::exists(file()));
    const auto aside = set_aside_files(paths().config_dir);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(loaded.set_aside_path, aside[0]);
    EXPECT_EQ(read_text(aside[0]), c.content);
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning settings.json war ungültig und liegt jetzt in " +
                                                    aside[0].string()});
  }
}

TEST_F(SettingsLoad, FolderNamedLikeTheFileIsSetAside) {
  // Creating the child turns settings.json itself into a folder with content, and the check at the
  // end makes sure the content moved along with it.
  fs::create_directories(file() / "inside");
  settings_test::LogCapture log;
  LoadedSettings loaded = load_settings(paths());
  EXPECT_EQ(loaded.store.snapshot(), expected_defaults());
  EXPECT_TRUE(loaded.set_aside);
  ASSERT_EQ(set_aside_files(paths().config_dir).size(), 1u);
  EXPECT_TRUE(fs::is_directory(set_aside_files(paths().config_dir)[0] / "inside"));
}

TEST_F(SettingsLoad, FailedSetAsideIsLoggedAndTheFileStays) {
  // A folder as settings.json cannot be read; non-empty folders under every
  // name the set-aside may pick make the rename fail.
  fs::create_directories(file());
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The set-aside name ends in the current time in seconds. For a start at 1000 this blocks 999 to
  // 1030, so loading has about 30 seconds to reach the rename. The inner folder matters because a
  // directory may be renamed over an empty one on POSIX.
  for (auto t = now - 1; t <= now + 30; ++t) {
    fs::create_directories(paths().config_dir / ("settings.json.corrupt-" + std::to_string(t)) / "full");
  }
  settings_test::LogCapture log;
  LoadedSettings loaded = load_settings(paths());
  EXPECT_EQ(loaded.store.snapshot(), expected_defaults());
  EXPECT_TRUE(loaded.unusable);
  // The two flags are independent: the file was unusable, yet nothing was moved, and the defaults
  // are still returned.
  EXPECT_FALSE(loaded.set_aside);
  EXPECT_TRUE(fs::is_directory(file()));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("warning settings.json konnte nicht beiseite gelegt werden: ", 0), 0u) << lines[0];
}

TEST_F(SettingsLoad, GoodFilesLoad) {
  Settings stored = expected_defaults();
  stored.ui.theme = Theme::Ink;
  stored.library_root = "/srv/lib";
  write_text(file(), settings_to_pretty_json(stored) + "\n");
  LoadedSettings loaded = load_settings(paths());
  EXPECT_EQ(loaded.store.snapshot(), stored);
  EXPECT_FALSE(loaded.unusable);

  // Without libraryRoot, with an unknown top-level key, with empty folders.
  std::string text = settings_to_compact_json(expected_defaults());
  // The 19 characters include the trailing comma, and the replacement brings its own, so the JSON
  // stays well formed.
  text.replace(text.find(R"("libraryRoot":null,)"), 19, R"("zukunft":[1,{"a":null}],)");
  // The search text is put together without JSON escaping, so it is found only while the temporary
  // path contains no character that JSON escapes. If it were not found, replace would throw on the
  // npos position.
  const std::string programs = "\"programsDir\":\"" + expected_defaults().programs_dir + "\"";
  text.replace(text.find(programs), programs.size(), R"("programsDir":"")");
  const std::string projects = "\"projectsDir\":\"" + expected_defaults().projects_dir + "\"";
  text.replace(text.find(projects), projects.size(), R"("projectsDir":"")");
  write_text(file(), text);

  settings_test::LogCapture log;
  LoadedSettings again = load_settings(paths());
  // Equality with the defaults shows that empty folder entries are filled in again and that a
  // missing library root reads as none.
  EXPECT_EQ(again.store.snapshot(), expected_defaults());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(read_text(file()), text);  // loading writes nothing

  // The unknown key disappears with the next save.
  ASSERT_TRUE(again.store.modify([](Settings&) -> Result<void> { return {}; }));
  // The writer changed nothing, yet the file was rewritten: modify saves even when there is no
  // difference.
  EXPECT_EQ(read_text(file()).find("zukunft"), std::string::npos);
}

// The config folder is deliberately not created here, so the first successful save also has to
// make it.
class SettingsStoreWrites : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "config" / "settings.json"; }
  test::TempDir dir_;
};

TEST_F(SettingsStoreWrites, SaveWritesPrettyJsonAndOneLineFeed) {
  const Settings s = defaults();
  ASSERT_TRUE(save_settings(file(), s));
  const std::string text = read_text(file());
  EXPECT_EQ(text, settings_to_pretty_json(s) + "\n");
  EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");
}

TEST_F(SettingsStoreWrites, FailedValidationOrSaveChangesNothing) {
  SettingsStore store(file(), defaults());
  // One successful change first, so that the failures below have a stored file and a theme to
  // leave untouched.
  ASSERT_TRUE(store.modify([](Settings& s) -> Result<void> {
    s.ui.theme = Theme::Paper;
    return {};
  }));
  const std::string before = read_text(file());

  auto refused = store.modify([](Settings& s) -> Result<void> {
    // Valid on its own, but combined with a refused zoom. The theme must still be Paper
    // afterwards, which shows that a change is taken over as a whole or not at all.
    s.ui.theme = Theme::Ink;
    s.ui.zoom_percent = 20;
    return {};
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), invalid_input_error("ui.zoomPercent", "muss zwischen 50 und 200 liegen"));
  auto own_failure = store.modify([](Settings& s) -> Result<void> {
    s.ui.theme = Theme::Ink;
    return fail(invalid_input_error("x", "y"));
  });
  ASSERT_FALSE(own_failure);
  EXPECT_EQ(store.snapshot().ui.theme, Theme::Paper);
  EXPECT_EQ(read_text(file()), before);

  // A settings path below a plain file cannot be written.
  write_text(dir_.path() / "blocker", "");
  // The parent of this path is a plain file, so the save already fails while creating the folder,
  // hence CreateDir as the failed operation.
  SettingsStore blocked(dir_.path() / "blocker" / "settings.json", defaults());
  auto unsaved = blocked.modify([](Settings& s) -> Result<void> {
    s.ui.theme = Theme::Ink;
    return {};
  });
  ASSERT_FALSE(unsaved);
  ASSERT_TRUE(std::holds_alternative<IoError>(unsaved.error().v));
  EXPECT_EQ(std::get<IoError>(unsaved.error().v).op, IoOp::CreateDir);
  EXPECT_EQ(blocked.snapshot(), defaults());
}

TEST_F(SettingsStoreWrites, AWriterThatThrowsLeavesTheStoreUsable) {
  SettingsStore store(file(), defaults());
  EXPECT_THROW((void)store.modify([](Settings&) -> Result<void> { throw std::runtime_error("kaputt"); }),
               std::runtime_error);
  // Reading and then modifying after the exception would reveal a store that stayed locked or kept
  // a half-made change.
  EXPECT_EQ(settings_snapshot(store), defaults());
  EXPECT_TRUE(store.modify([](Settings& s) -> Result<void> {
    s.catalog.auto_refresh = false;
    return {};
  }));
  EXPECT_FALSE(store.snapshot().catalog.auto_refresh);
}

TEST(SettingsView, ShortensTheFoldersBelowHome) {
  Settings s = defaults();
  // Home itself becomes a bare "~" without a slash, while a folder below it keeps its remaining
  // path.
  s.programs_dir = "/home/u";
  s.projects_dir = "/home/u/Dokumente/Veltro Studio";
  s.library_root = "/srv/bibliothek";
  const Settings view = settings_view(s, fs::path("/home/u"));
  EXPECT_EQ(view.programs_dir, "~");
  EXPECT_EQ(view.projects_dir, "~/Dokumente/Veltro Studio");
  EXPECT_EQ(view.library_root, "/srv/bibliothek");
  EXPECT_EQ(view.ui, s.ui);

  s.library_root = "/home/u/lib";
  EXPECT_EQ(settings_view(s, fs::path("/home/u")).library_root, "~/lib");
  s.library_root.reset();
  EXPECT_FALSE(settings_view(s, fs::path("/home/u")).library_root);
  // "/home/user" is not below "/home/u": components are compared whole.
  s.programs_dir = "/home/user/x";
  EXPECT_EQ(settings_view(s, fs::path("/home/u")).programs_dir, "/home/user/x");
  // Without a known home folder the view equals the settings, full paths included.
  EXPECT_EQ(settings_view(s, std::nullopt), s);
}

TEST(SettingsText, CountsCodePoints) {
  EXPECT_EQ(utf8_char_count(""), 0u);
  EXPECT_EQ(utf8_char_count("abc"), 3u);
  EXPECT_EQ(utf8_char_count("äöü"), 3u);
  // Four bytes, one space and a three-byte euro sign: 8 bytes, but 3 code points.
  EXPECT_EQ(utf8_char_count("\xF0\x9F\x8E\xA8 €"), 3u);
}

}  // namespace
}  // namespace veltro
