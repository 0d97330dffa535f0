#pragma once

// The detection strategies of each system: plain logic over the probes of
// DetectEnv, driven by the catalog's hints for one program. None of them
// fails; what cannot be read is simply not found.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.hpp"
#include "detect/env.hpp"

namespace veltro {

// Windows: uninstall entries, known-path templates, Steam libraries. Paths are
// Windows paths as text whatever system this runs on.
std::vector<DetectedInstallation> detect_windows(const DetectEnv& env, const ProgramSpec& program);

// Linux: flatpak, snap, PATH (with the optional --version probe), AppImages in
// ~/Applications, desktop entries.
std::vector<DetectedInstallation> detect_linux(const DetectEnv& env, const ProgramSpec& program);

// macOS: bundles in /Applications and ~/Applications, then mdfind by bundle id.
std::vector<DetectedInstallation> detect_macos(const DetectEnv& env, const ProgramSpec& program);

// The first of folder\name, then folder\bin\name, for the names in order.
std::optional<std::string> find_exe_in_dir(const DetectEnv& env, std::string_view folder,
                                           const std::vector<std::string>& exe_names);

// Every value of `key` in a Valve VDF text, in order; "\\" becomes "\".
std::vector<std::string> vdf_values(std::string_view text, std::string_view key);

// The existing executables a known-path template names, ascending by path.
std::vector<std::string> expand_known_path(const DetectEnv& env, std::string_view path_template);

// The first PATH folder holding `name` (fs_exists); the joined path.
std::optional<std::filesystem::path> find_on_path(const DetectEnv& env, std::string_view name);

struct BundleInfo {
  std::optional<std::string> bundle_identifier;
  std::optional<std::string> version;  // CFBundleShortVersionString, else CFBundleVersion
  bool operator==(const BundleInfo&) const = default;
};

// An XML or binary property list read through the probe; none when it cannot
// be read or its root is no dictionary.
std::optional<BundleInfo> read_info_plist(const DetectFs& fs, const std::filesystem::path& plist_path);

inline constexpr std::chrono::milliseconds kLinuxProbeTimeout{5000};
inline constexpr std::chrono::milliseconds kMdfindTimeout{3000};

}  // namespace veltro
