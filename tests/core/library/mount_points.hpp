#pragma once

// What a share that is not mounted may leave at its mount point: nothing, a
// file manager's hidden file, or another disk mounted there with its own
// lost+found and its owner's photos. None of them holds the library.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace veltro::test {

struct MountPoint {
  std::string name;
  void (*fill)(const std::filesystem::path& folder);
};

inline const std::vector<MountPoint>& mount_points() {
  static const std::vector<MountPoint> points{
      {"an empty mount point", [](const std::filesystem::path&) {}},
      {"a mount point holding a hidden file",
       [](const std::filesystem::path& folder) {
         std::ofstream(folder / ".directory", std::ios::binary) << "[Desktop Entry]\nIcon=folder-blue\n";
       }},
      {"another disk with lost+found and a photo",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directories(folder / "lost+found");
         std::ofstream(folder / "urlaub.jpg", std::ios::binary) << "\xff\xd8\xff\xe0 Urlaub";
       }},
  };
  return points;
}

}  // namespace veltro::test
