#pragma once

// Safe file names from user text, the library's own folder, system folders
// and the display form of paths. All pure; none fails.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/enums.hpp"
#include "paths/rel_path.hpp"

namespace veltro {

// A non-empty name that Windows and the relative-path rules accept, at most
// 120 bytes (121 with the "_" put before a device name). Falls back to "Unbenannt".
std::string sanitize_file_name(std::string_view text);

// True when the top component of a library-relative path is ".veltro" or its
// short-name alias "veltro~" followed by digits.
bool is_app_reserved_path(std::string_view rel);

// True for folders the user must not choose (library folder, folder settings).
// `further` are the machine's program-files folders (Windows rule only).
bool is_system_dir(std::string_view path, Os os, const std::vector<std::string>& further);
bool is_system_dir(const std::filesystem::path& path, Os os, const std::vector<std::filesystem::path>& further);

// The path with the home folder shown as "~" ("~" alone, or "~" + separator +
// the rest). Windows flavour: "/" and "\" alike, repeated separators and "."
// ignored, drive letter case-insensitive, the rest exact.
std::string display_path(std::string_view path, std::optional<std::string_view> home,
                         PathFlavour flavour = kNativeFlavour);
std::string display_path(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home);

// Each path's display form, same order.
std::vector<std::string> paths_for_display(const std::vector<std::filesystem::path>& paths,
                                           const std::optional<std::filesystem::path>& home);

// The program-files folders from ProgramFiles, ProgramFiles(x86), ProgramW6432
// (unset or empty left out, each folder once), and the other environment folders.
struct SystemDirs {
  std::vector<std::filesystem::path> program_files;
  std::optional<std::filesystem::path> appdata;
  std::optional<std::filesystem::path> local_appdata;
  std::optional<std::filesystem::path> xdg_config_home;
  std::optional<std::filesystem::path> xdg_data_home;
  std::optional<std::filesystem::path> home;
};
SystemDirs collect_system_dirs();

// The Os this program runs on.
Os host_os();

}  // namespace veltro
