#pragma once

// Starting one installation as an independent child: the target worked out
// from the stored launcher or the detected location, turned into a command
// for the host system, its environment cleaned, then started detached (own
// session, null streams). The child is not tracked, but it is reaped when it
// ends, so no zombie stays behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "programs/installation_view.hpp"
#include "state/state.hpp"

namespace veltro {

enum class LaunchMode : std::uint8_t { Normal, BlenderAppTemplate };

struct LaunchTarget {
  struct Exe {
    std::filesystem::path path;
    bool operator==(const Exe&) const = default;
  };
  struct MacApp {
    std::filesystem::path bundle;
    bool operator==(const MacApp&) const = default;
  };
  struct AppImage {
    std::filesystem::path file;
    bool operator==(const AppImage&) const = default;
  };
  struct AppRun {
    std::filesystem::path file;
    bool operator==(const AppRun&) const = default;
  };
  struct Flatpak {
    std::string app_id;
    bool operator==(const Flatpak&) const = default;
  };
  struct Snap {
    std::string name;
    bool operator==(const Snap&) const = default;
  };
  struct MsStore {
    std::string app_id;
    bool operator==(const MsStore&) const = default;
  };
  std::variant<Exe, MacApp, AppImage, AppRun, Flatpak, Snap, MsStore> v;
  bool operator==(const LaunchTarget&) const = default;
};

struct LaunchCommand {
  std::filesystem::path program;
  std::vector<std::string> args;  // OS strings (bytes on POSIX, UTF-8 on Windows)
  std::optional<std::filesystem::path> working_dir;
  std::vector<std::string> env_remove;  // always STRIPPED_ENV_VARS
  std::vector<std::pair<std::string, std::string>> env_set;
  bool operator==(const LaunchCommand&) const = default;
};

struct LaunchRecord {
  std::string program_id;
  std::string installation_id;
  std::optional<std::uint32_t> pid;
  std::string started_at;  // RFC 3339
};

void write_launch_record(json::Writer& writer, const LaunchRecord& record);
std::string launch_record_json(const LaunchRecord& record);

// What building a command reads of the host beyond its system: environment
// variables (SystemRoot) and the executable search for "flatpak".
struct LaunchHost {
  Os os = Os::Linux;
  std::function<std::optional<std::string>(const char*)> env;
  std::function<std::optional<std::filesystem::path>(std::string_view)> find_executable;
};

// This process's environment and PATH (with PATHEXT on Windows).
LaunchHost process_launch_host(Os os);

// The target of an installation: from the stored launcher when the view is
// one of the application's own installations, else from kind and location.
LaunchTarget launch_target(const InstallationView& installation, const std::optional<StoredInstallation>& stored,
                           const std::optional<std::filesystem::path>& home);

tl::expected<LaunchCommand, LaunchError> build_launch_command(const LaunchTarget& target, std::string_view program_id,
                                                              const std::vector<std::filesystem::path>& files,
                                                              LaunchMode mode, const LaunchHost& host);

// The child's environment from the parent's: the removals, every WEBKIT_*
// variable gone, APPDIR entries dropped from PATH and XDG_DATA_DIRS, then the
// command's own settings. Names compare case-insensitively on Windows.
std::vector<std::pair<std::string, std::string>> child_environment(
    const std::vector<std::pair<std::string, std::string>>& parent, const LaunchCommand& command, Os os);

// This process's environment as name/value pairs.
std::vector<std::pair<std::string, std::string>> process_environment();

// Starts the command detached and returns the child's process id.
tl::expected<std::uint32_t, LaunchError> spawn_detached(const LaunchCommand& command, Os os);

// Blocking. Checks `launchable` first, then builds and starts the command.
// `stored` is the application's own record of the installation, if any.
Result<LaunchRecord> launch_installation(const InstallationView& installation,
                                         const std::optional<StoredInstallation>& stored,
                                         const std::optional<std::filesystem::path>& home, Os os,
                                         const std::vector<std::filesystem::path>& files, LaunchMode mode);

}  // namespace veltro
