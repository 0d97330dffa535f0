#pragma once

// The per-user folders the system reports. Replaceable, so start-up code can be
// pointed at temporary folders in tests.
//
// Linux follows the XDG base directories ($XDG_DATA_HOME, $XDG_CACHE_HOME,
// $XDG_CONFIG_HOME, each ignored unless absolute, with their standard
// defaults under the home folder) and the documents entry of user-dirs.dirs.
// Windows uses the known folders LocalAppData, RoamingAppData, Profile and
// Documents.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veltro::platform {

// The reverse-domain identifier that names the per-user folders.
inline constexpr const char* kAppIdentifier = "de.veltro.studio";

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The user's profile folder.
  virtual std::optional<std::filesystem::path> home() const = 0;
  // The user's documents folder, when the system names one.
  virtual std::optional<std::filesystem::path> documents() const = 0;
  // Where per-user data lives (LocalAppData, $XDG_DATA_HOME).
  virtual std::optional<std::filesystem::path> data_home() const = 0;
  // Where per-user caches live (LocalAppData, $XDG_CACHE_HOME).
  virtual std::optional<std::filesystem::path> cache_home() const = 0;
  // Where per-user configuration lives (RoamingAppData, $XDG_CONFIG_HOME).
  virtual std::optional<std::filesystem::path> config_home() const = 0;
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvLookup process_env();

// The XDG folders from an environment (the process's, or a test's).
std::unique_ptr<KnownFolders> xdg_known_folders(EnvLookup env = process_env());

// The folders of the running system.
std::unique_ptr<KnownFolders> system_known_folders();

// Per-user folders of the application: data, cache, config under the
// application identifier (on Windows LocalAppData\{id}\data, ...\cache and
// RoamingAppData\{id}\config).
struct AppFolders {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  std::filesystem::path config_dir;
};
std::optional<AppFolders> app_folders(const KnownFolders& folders);

}  // namespace veltro::platform
