#pragma once

// The user's settings (settings.json): one value type with its sections, the
// defaults, the strict document reader and the two text forms (pretty for the
// file, compact for command answers). Keys are written in declaration order,
// every key every time; absent optionals as null.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace veltro {

enum class UpdateFrequency : std::uint8_t { Daily, Weekly, Never };
enum class AppImageMode : std::uint8_t { Auto, Extract, Direct };
enum class Theme : std::uint8_t { System, Paper, Ink };
enum class Density : std::uint8_t { Compact, Normal, Large };
enum class Motion : std::uint8_t { System, Reduced, Full };
enum class MeasureColor : std::uint8_t { Cyan, Magenta, Ink, Paper };
enum class SurroundTone : std::uint8_t { Light, Mid, Dark };
enum class OnboardingStatus : std::uint8_t { NotStarted, InProgress, Done, Skipped };

// JSON values of each enumeration, in declaration order.
template <class E>
struct SettingsEnum;

template <>
struct SettingsEnum<UpdateFrequency> {
  static constexpr std::array<std::string_view, 3> values = {"daily", "weekly", "never"};
};
template <>
struct SettingsEnum<AppImageMode> {
  static constexpr std::array<std::string_view, 3> values = {"auto", "extract", "direct"};
};
template <>
struct SettingsEnum<Theme> {
  static constexpr std::array<std::string_view, 3> values = {"system", "paper", "ink"};
};
template <>
struct SettingsEnum<Density> {
  static constexpr std::array<std::string_view, 3> values = {"compact", "normal", "large"};
};
template <>
struct SettingsEnum<Motion> {
  static constexpr std::array<std::string_view, 3> values = {"system", "reduced", "full"};
};
template <>
struct SettingsEnum<MeasureColor> {
  static constexpr std::array<std::string_view, 4> values = {"cyan", "magenta", "ink", "paper"};
};
template <>
struct SettingsEnum<SurroundTone> {
  static constexpr std::array<std::string_view, 3> values = {"light", "mid", "dark"};
};
template <>
struct SettingsEnum<OnboardingStatus> {
  static constexpr std::array<std::string_view, 4> values = {"notStarted", "inProgress", "done", "skipped"};
};

template <class E>
constexpr std::string_view settings_enum_text(E value) {
  return SettingsEnum<E>::values[static_cast<std::size_t>(value)];
}

// Reads one enumeration value (exact, case-sensitive).
template <class E>
json::ReadResult<E> read_settings_enum(json::Reader& reader) {
  const auto& values = SettingsEnum<E>::values;
  auto index = reader.read_variant(std::vector<std::string_view>(values.begin(), values.end()));
  if (!index) return json::read_fail(index.error());
  return static_cast<E>(*index);
}

struct UpdatesSettings {
  UpdateFrequency frequency = UpdateFrequency::Weekly;
  // Written only by the update check; its form is not checked.
  std::optional<std::string> last_check_at;
  bool operator==(const UpdatesSettings&) const = default;
};

struct CatalogSettings {
  bool auto_refresh = true;
  bool operator==(const CatalogSettings&) const = default;
};

struct DownloadSettings {
  bool keep_cache = false;
  std::uint8_t max_parallel = 2;
  bool operator==(const DownloadSettings&) const = default;
};

struct LinuxSettings {
  AppImageMode app_image_mode = AppImageMode::Auto;
  bool graphics_compat = false;
  bool operator==(const LinuxSettings&) const = default;
};

struct ProfileSettings {
  std::string display_name;
  bool operator==(const ProfileSettings&) const = default;
};

struct Surround {
  SurroundTone paper = SurroundTone::Light;
  SurroundTone ink = SurroundTone::Dark;
  bool operator==(const Surround&) const = default;
};

struct UiPreferences {
  Theme theme = Theme::System;
  Density density = Density::Normal;
  Motion motion = Motion::System;
  std::uint32_t zoom_percent = 100;
  MeasureColor measure_color = MeasureColor::Cyan;
  Surround surround;
  std::optional<double> calibration_px_per_mm;
  bool single_key_shortcuts = true;
  // Ordered by key in byte order, which is also the written order.
  std::map<std::string, std::string> shortcut_overrides;
  bool operator==(const UiPreferences&) const = default;
};

struct OnboardingState {
  OnboardingStatus status = OnboardingStatus::NotStarted;
  std::uint32_t step = 0;
  std::vector<std::string> selected_programs = {"krita", "inkscape"};
  bool apply_setup = true;
  std::optional<std::string> updated_at;
  bool operator==(const OnboardingState&) const = default;
};

struct Settings {
  std::uint8_t schema_version = 1;
  UpdatesSettings updates;
  CatalogSettings catalog;
  // Folder paths are kept as text (lossy UTF-8), not as native paths.
  std::string programs_dir;
  std::string projects_dir;
  std::optional<std::string> library_root;
  DownloadSettings downloads;
  // Not called `linux`: GNU dialects predefine that name as a macro.
  LinuxSettings linux_settings;
  ProfileSettings profile;
  UiPreferences ui;
  OnboardingState onboarding;
  bool operator==(const Settings&) const = default;
};

inline constexpr std::uint8_t kSettingsSchemaVersion = 1;

// Default folders: data_dir/programs and documents_dir/Veltro Studio/Projekte.
std::string default_programs_dir(const std::filesystem::path& data_dir);
std::string default_projects_dir(const std::filesystem::path& documents_dir);

Settings default_settings(const std::filesystem::path& data_dir, const std::filesystem::path& documents_dir);

// --- Reading ---------------------------------------------------------------
// Strict: exact keys, unknown keys skipped, no key twice, every key but the
// four optional ones required (null reads as absent for those), each object
// also accepted as an array of exactly its values in key order.
json::ReadResult<Settings> read_settings(json::Reader& reader);
// One whole document: only whitespace may follow; a byte-order mark fails.
json::ReadResult<Settings> parse_settings(std::string_view text);

// Section readers, shared with the patch reader's whole-value fields.
json::ReadResult<Surround> read_surround(json::Reader& reader);

// --- Writing ---------------------------------------------------------------
void write_settings(json::Writer& writer, const Settings& settings);
void write_ui_preferences(json::Writer& writer, const UiPreferences& ui);
void write_onboarding_state(json::Writer& writer, const OnboardingState& onboarding);

// The file form, without the final line feed (the saver adds it).
std::string settings_to_pretty_json(const Settings& settings);
// The answer form of the settings commands.
std::string settings_to_compact_json(const Settings& settings);
// "[" + compact ui + "," + compact onboarding + "]": what the size rule measures.
std::string ui_and_onboarding_compact_json(const Settings& settings);

}  // namespace veltro
