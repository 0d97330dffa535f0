/*
 * Loads, checks, saves and hands out the program's settings. At start-up load_settings turns the
 * bytes of settings.json into a SettingsStore and falls back to the defaults unless they pass both
 * the parser and validate_settings. From then on snapshot copies the value under a shared lock,
 * while modify holds the exclusive lock over edit, check and save, so that memory takes a new
 * value only once the file has it. settings_view works on a copy, so shortened folder paths don't
 * get into the store.
 */
#include "settings/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <string>
#include <system_error>

#include <spdlog/spdlog.h>

#include "paths/names.hpp"
#include "platform/platform.hpp"
#include "state/set_aside.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {


// Whether the bytes at `path` make usable settings; the reason is dropped
// on purpose (it is never shown or logged).
std::optional<Settings> usable_settings(const std::string& bytes) {
  // One bad field costs the whole file: a zoomPercent of 300 parses but fails validate_settings,
  // and then none of the other values are kept either.
  auto parsed = parse_settings(bytes);
  if (!parsed) return std::nullopt;
  if (!validate_settings(*parsed)) return std::nullopt;
  return std::move(*parsed);
}

// validate_settings does not look at the folders, so an empty string can get this far.
// library_root is left alone because unset is a valid state for it. The filled values reach the
// file only with the next successful modify.
void fill_empty_folders(Settings& settings, const AppPaths& paths) {
  if (settings.programs_dir.empty()) settings.programs_dir = default_programs_dir(paths.data_dir);
  if (settings.projects_dir.empty()) settings.projects_dir = default_projects_dir(paths.documents_dir);
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path path, Settings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {}

// Only the other store's lock is taken: no other thread can see the new object yet, and its own
// mutex starts fresh because a std::shared_mutex cannot be moved.
SettingsStore::SettingsStore(SettingsStore&& other) noexcept {
  std::unique_lock lock(other.mutex_);
  path_ = std::move(other.path_);
  settings_ = std::move(other.settings_);
}

Settings SettingsStore::snapshot() const {
  std::shared_lock lock(mutex_);
  return settings_;
}

Result<Settings> SettingsStore::modify(const std::function<Result<void>(Settings&)>& change) {
  // Held across the disk write, so readers wait for the save as well. `change` must not call
  // snapshot or modify on this same store: std::shared_mutex is not recursive.
  std::unique_lock lock(mutex_);
  Settings working = settings_;
  if (auto changed = change(working); !changed) return fail(std::move(changed.error()));
  if (auto valid = validate_settings(working); !valid) return fail(std::move(valid.error()));
  if (auto saved = save_settings(path_, working); !saved) return fail(CoreError{std::move(saved.error())});
  settings_ = working;
  return working;
}

LoadedSettings load_settings(const AppPaths& paths) {
  std::filesystem::path path = paths.config_dir / "settings.json";
  bool unusable = false;
  std::optional<std::filesystem::path> set_aside_path;

  std::optional<Settings> loaded;
  auto bytes = read_file(path);
  // A missing file is the first start: the defaults stay, and the first save
  // creates the file.
  if (bytes || bytes.error().kind != OsErrorKind::NotFound) {
    // A read error other than NotFound leaves `loaded` empty and is handled like unusable content.
    if (bytes) loaded = usable_settings(*bytes);
    if (!loaded) {
      unusable = true;
      std::error_code ec;
      (void)std::filesystem::status(path, ec);
      // A file that vanished meanwhile needs neither moving nor a warning.
      if (!ec) {
        auto moved = set_aside_corrupt_file(path);
        if (moved) {
          spdlog::warn("settings.json war ungültig und liegt jetzt in {}", path_text(*moved));
          set_aside_path = std::move(*moved);
        } else {
          spdlog::warn("settings.json konnte nicht beiseite gelegt werden: {}", io_error_text(moved.error()));
        }
      }
    }
  }

  Settings settings = loaded ? std::move(*loaded) : default_settings(paths.data_dir, paths.documents_dir);
  fill_empty_folders(settings, paths);
  const bool set_aside = set_aside_path.has_value();
  return LoadedSettings{SettingsStore(std::move(path), std::move(settings)), unusable, set_aside,
                        std::move(set_aside_path)};
}

// Counts each byte that is not a continuation byte (10xxxxxx). "Grün" has 5 bytes, of which the
// second half of "ü", 0xA4 or the like, is left out, giving 4.
std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

Result<void> validate_settings(const Settings& s) {
  if (s.schema_version != kSettingsSchemaVersion)
    return fail(invalid_input_error("schemaVersion", "unbekannte Version"));
  if (s.downloads.max_parallel < 1 || s.downloads.max_parallel > 3) {
    return fail(invalid_input_error("downloads.maxParallel", "muss 1, 2 oder 3 sein"));
  }
  if (s.ui.zoom_percent < 50 || s.ui.zoom_percent > 200) {
    return fail(invalid_input_error("ui.zoomPercent", "muss zwischen 50 und 200 liegen"));
  }
  // An unset calibration passes. The range is tested as a negated "finite and inside", so NaN and
  // infinity are refused, while 1.0 and 100.0 themselves pass.
  if (const auto& calibration = s.ui.calibration_px_per_mm;
      calibration && !(std::isfinite(*calibration) && *calibration >= 1.0 && *calibration <= 100.0)) {
    return fail(invalid_input_error("ui.calibrationPxPerMm", "muss zwischen 1 und 100 liegen"));
  }
  if (utf8_char_count(s.profile.display_name) > kMaxDisplayNameChars) {
    return fail(invalid_input_error("profile.displayName", "höchstens 80 Zeichen"));
  }
  if (s.onboarding.step > 6)
    return fail(invalid_input_error("onboarding.step", "muss zwischen 0 und 6 liegen"));
  // The field is "ui" even when the onboarding part is the large one.
  if (ui_and_onboarding_compact_json(s).size() > kMaxUiOnboardingBytes) {
    return fail(invalid_input_error("ui", "Einstellungen zu groß (höchstens 64 KB)"));
  }
  return {};
}

tl::expected<void, IoError> save_settings(const std::filesystem::path& path, const Settings& settings) {
  std::string text = settings_to_pretty_json(settings);
  text.push_back('\n');
  return write_atomic(path, text);
}

Settings settings_snapshot(const SettingsStore& store) { return store.snapshot(); }

Settings settings_view(const Settings& settings, const std::optional<std::filesystem::path>& home) {
  Settings view = settings;
  std::optional<std::string> home_text;
  if (home) home_text = path_text(*home);
  // Points into home_text, which therefore has to live until the last display_path call below.
  const std::optional<std::string_view> home_view =
      home_text ? std::optional<std::string_view>(*home_text) : std::nullopt;
  view.programs_dir = display_path(view.programs_dir, home_view);
  view.projects_dir = display_path(view.projects_dir, home_view);
  if (view.library_root) view.library_root = display_path(*view.library_root, home_view);
  return view;
}

Settings settings_view(const Settings& settings) { return settings_view(settings, platform::home_dir()); }

}  // namespace veltro
