#pragma once

// The one Settings value of the running program: loaded once at start (never
// refusing to start), validated by every writer, saved atomically, copied for
// readers, and shortened for display.

#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "paths/app_paths.hpp"
#include "settings/settings.hpp"

namespace veltro {

// The size rule measures [ui, onboarding] as compact JSON against this.
inline constexpr std::size_t kMaxUiOnboardingBytes = 65536;
inline constexpr std::size_t kMaxDisplayNameChars = 80;

class SettingsStore {
 public:
  SettingsStore(std::filesystem::path path, Settings settings);

  // Moving is meant for start-up only, before the store is shared.
  SettingsStore(SettingsStore&& other) noexcept;
  SettingsStore& operator=(SettingsStore&&) = delete;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Full path of settings.json; every save goes there.
  const std::filesystem::path& path() const { return path_; }

  // A copy of the current settings, taken under the read lock.
  Settings snapshot() const;

  // The one order of every writer: under the write lock, copy the current
  // settings, let `change` edit the copy, validate it, save it, and only then
  // put it in place. Any failure (of `change`, validation or the save) leaves
  // memory and file as they were. Returns the settings now in place.
  Result<Settings> modify(const std::function<Result<void>(Settings&)>& change);

 private:
  std::filesystem::path path_;
  mutable std::shared_mutex mutex_;
  Settings settings_;
};

// What loading found.
struct LoadedSettings {
  SettingsStore store;
  // The file existed but could not be used; the defaults are in place.
  bool unusable = false;
  // It was moved aside (to set_aside_path); false when moving it failed or
  // the file had vanished meanwhile.
  bool set_aside = false;
  std::optional<std::filesystem::path> set_aside_path;
};

// Never fails: missing file → defaults, silently; unreadable, unparsable or
// invalid file → moved aside with a warning, then defaults. Empty folder
// fields are filled with their defaults. Writes nothing.
LoadedSettings load_settings(const AppPaths& paths);

// The seven rules in order; the first failure is an invalid-input error.
Result<void> validate_settings(const Settings& settings);

// Pretty JSON plus one line feed, written atomically to `path`.
tl::expected<void, IoError> save_settings(const std::filesystem::path& path, const Settings& settings);

Settings settings_snapshot(const SettingsStore& store);

// A copy for display: programsDir, projectsDir and libraryRoot (when set)
// with the home folder shown as "~". Without a home folder the paths stay.
Settings settings_view(const Settings& settings, const std::optional<std::filesystem::path>& home);
// The same with the home folder the platform reports.
Settings settings_view(const Settings& settings);

// Number of Unicode code points of valid UTF-8 text.
std::size_t utf8_char_count(std::string_view text);

}  // namespace veltro
