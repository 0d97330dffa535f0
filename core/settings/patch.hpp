#pragma once

// The partial change that settings_update applies. Every field is either kept
// (nullopt) or set; the two clearable fields carry a third state, clear (an
// engaged outer optional holding nullopt). schemaVersion, the folders,
// libraryRoot and updates.lastCheckAt have no place here: keys naming them
// are skipped like any unknown key.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "settings/settings.hpp"

namespace veltro {

struct UpdatesPatch {
  std::optional<UpdateFrequency> frequency;
  bool operator==(const UpdatesPatch&) const = default;
};

struct CatalogPatch {
  std::optional<bool> auto_refresh;
  bool operator==(const CatalogPatch&) const = default;
};

struct DownloadsPatch {
  std::optional<bool> keep_cache;
  std::optional<std::uint8_t> max_parallel;
  bool operator==(const DownloadsPatch&) const = default;
};

struct LinuxPatch {
  std::optional<AppImageMode> app_image_mode;
  std::optional<bool> graphics_compat;
  bool operator==(const LinuxPatch&) const = default;
};

struct ProfilePatch {
  std::optional<std::string> display_name;
  bool operator==(const ProfilePatch&) const = default;
};

struct UiPreferencesPatch {
  std::optional<Theme> theme;
  std::optional<Density> density;
  std::optional<Motion> motion;
  std::optional<std::uint32_t> zoom_percent;
  std::optional<MeasureColor> measure_color;
  std::optional<Surround> surround;                            // both parts at once
  std::optional<std::optional<double>> calibration_px_per_mm;  // null clears
  std::optional<bool> single_key_shortcuts;
  std::optional<std::map<std::string, std::string>> shortcut_overrides;  // replaces the whole map
  bool operator==(const UiPreferencesPatch&) const = default;
};

struct OnboardingPatch {
  std::optional<OnboardingStatus> status;
  std::optional<std::uint32_t> step;
  std::optional<std::vector<std::string>> selected_programs;  // replaces the whole list
  std::optional<bool> apply_setup;
  std::optional<std::optional<std::string>> updated_at;  // null clears; any text is kept as given
  bool operator==(const OnboardingPatch&) const = default;
};

struct SettingsPatch {
  std::optional<UpdatesPatch> updates;
  std::optional<CatalogPatch> catalog;
  std::optional<DownloadsPatch> downloads;
  std::optional<LinuxPatch> linux_patch;  // key "linux"
  std::optional<ProfilePatch> profile;
  std::optional<UiPreferencesPatch> ui;
  std::optional<OnboardingPatch> onboarding;
  bool operator==(const SettingsPatch&) const = default;
};

// The request of settings_update: an object (or an array of the values in
// field order, possibly shorter, never longer). Null sections and null
// fields keep; null, a number or a string as the whole request is an error.
json::ReadResult<SettingsPatch> read_settings_patch(json::Reader& reader);
// One whole request text.
json::ReadResult<SettingsPatch> parse_settings_patch(std::string_view text);

// Applies each set or cleared field; kept fields are not touched.
void apply_settings_patch(Settings& settings, const SettingsPatch& patch);

}  // namespace veltro
