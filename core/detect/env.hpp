#pragma once

// The detection environment. Detection never touches the file system, outside
// programs or the registry itself: it asks the probes held here, so a prepared
// file tree, a scripted runner or a fixed list of uninstall entries can stand
// in for the machine. Built once at start, read-only afterwards.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "paths/names.hpp"  // SystemDirs, collect_system_dirs
#include "programs/installation_view.hpp"

namespace veltro {

// File questions. None of them fails: an unreadable path answers false,
// nothing or an empty list.
class DetectFs {
 public:
  virtual ~DetectFs() = default;
  // The metadata can be read, links followed.
  virtual bool fs_exists(const std::filesystem::path& path) const = 0;
  virtual bool fs_is_dir(const std::filesystem::path& path) const = 0;
  // The whole file, at most kDetectReadLimit bytes; nothing when larger or unreadable.
  virtual std::optional<std::string> fs_read_text(const std::filesystem::path& path) const = 0;
  // Folder joined with each entry name, in the order the file system gives them.
  virtual std::vector<std::filesystem::path> fs_list_dir(const std::filesystem::path& path) const = 0;
};

inline constexpr std::size_t kDetectReadLimit = 4 * 1024 * 1024;

struct ProcessOutput {
  std::optional<std::int32_t> exit_code;  // none when the child ended by a signal
  std::string out;                        // standard output, bytes
  std::string err;                        // standard error, bytes
};

// Runs an outside program with a time limit.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // The start error, the wait error, or on time-out an IoError with the text
  // "Zeitlimit überschritten".
  virtual tl::expected<ProcessOutput, IoError> run_with_timeout(const std::filesystem::path& program,
                                                                const std::vector<std::string>& args,
                                                                std::chrono::milliseconds timeout) const = 0;
};

struct UninstallEntry {
  std::string display_name;
  std::optional<std::string> display_version;   // also when empty
  std::optional<std::string> install_location;  // empty counts as absent
  std::optional<std::string> display_icon;      // empty counts as absent
  bool operator==(const UninstallEntry&) const = default;
};

// The uninstall entries of the Windows registry; elsewhere always empty.
class UninstallRegistry {
 public:
  virtual ~UninstallRegistry() = default;
  virtual std::vector<UninstallEntry> read_uninstall_entries() const = 0;
};

struct DetectEnv {
  SystemDirs system_dirs;
  std::vector<std::filesystem::path> path_dirs;
  std::shared_ptr<const DetectFs> fs;
  std::shared_ptr<const ProcessRunner> runner;
  std::shared_ptr<const UninstallRegistry> registry;
  Os os = Os::Linux;
  std::string os_version;  // shown to the user; detection does not read it
};

// What one strategy found. Lives only inside one detection run.
struct DetectedInstallation {
  std::string program_id;
  std::string location;  // a path as text when location_is_path, else e.g. a flatpak id
  std::optional<std::string> version;
  bool location_is_path = true;
  InstallSource kind = InstallSource::System;
  bool operator==(const DetectedInstallation&) const = default;
};

// Removed from the environment of every child that detection or launching
// starts: an AppImage runtime's variables and the search paths of toolkits
// packed inside an application image, which would break other programs.
inline constexpr std::array<std::string_view, 20> STRIPPED_ENV_VARS = {
    "APPDIR",
    "APPIMAGE",
    "ARGV0",
    "OWD",
    "LD_LIBRARY_PATH",
    "LD_PRELOAD",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    "GIO_MODULE_DIR",
    "GSETTINGS_SCHEMA_DIR",
    "GST_PLUGIN_SYSTEM_PATH",
    "GST_PLUGIN_SYSTEM_PATH_1_0",
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_DATA_PREFIX",
    "GTK_IM_MODULE_FILE",
    "PYTHONHOME",
    "PYTHONPATH",
    "PERLLIB",
    "QT_PLUGIN_PATH",
};

// A per-stream cap of captured output, so a runaway probe cannot exhaust memory.
inline constexpr std::size_t kProcessOutputCap = 16 * 1024 * 1024;

// The probes over this machine.
std::shared_ptr<const DetectFs> real_detect_fs();
std::shared_ptr<const ProcessRunner> real_process_runner(std::size_t output_cap = kProcessOutputCap);
std::shared_ptr<const UninstallRegistry> real_uninstall_registry();

// The PATH value split by the platform's list rules: ":" elsewhere, ";" on
// Windows where a double-quoted part may hold ";" (the quotes are dropped).
// Empty entries are left out: they would mean the current folder.
std::vector<std::filesystem::path> split_path_list(std::string_view value, Os os);

// The environment of this process: system folders, PATH, the real probes.
std::shared_ptr<const DetectEnv> make_detect_env(Os os, std::string os_version);

// The first version-shaped piece of a text: two to four runs of ASCII digits
// joined by single dots, as long as possible.
std::optional<std::string> extract_version(std::string_view text);

// A leading "~" (and the separators right after it) replaced by the home
// folder; without a home folder, or without "~", the text as a path.
std::filesystem::path expand_home(std::string_view text, const std::optional<std::filesystem::path>& home);
std::filesystem::path expand_home(std::string_view text);

// Each non-empty "/"-separated segment of `rel` appended to `base`.
std::filesystem::path join_slash_path(const std::filesystem::path& base, std::string_view rel);
// The same on text paths of a given flavour.
std::string join_slash_text(std::string_view base, std::string_view rel, PathFlavour flavour);

// The XDG data folder: $XDG_DATA_HOME, else ~/.local/share; none when neither is known.
std::optional<std::filesystem::path> xdg_data_dir(const SystemDirs& dirs);

}  // namespace veltro
