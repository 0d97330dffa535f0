#pragma once

// Disk-image installs (macOS): the image is attached read-only, its
// application bundle copied into the staging folder, the image detached again,
// and the copy asked about its code signature and the system's assessment.
// Everything runs through the process runner with the system's own tools, so
// the logic is the same wherever it is tested.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>

#include <tl/expected.hpp>

#include "detect/env.hpp"
#include "error/core_error.hpp"

namespace veltro {

inline constexpr std::string_view kHdiutilPath = "/usr/bin/hdiutil";
inline constexpr std::string_view kDittoPath = "/usr/bin/ditto";
inline constexpr std::string_view kCodesignPath = "/usr/bin/codesign";
inline constexpr std::string_view kSpctlPath = "/usr/sbin/spctl";

inline constexpr std::chrono::seconds kHdiutilTimeLimit{120};
inline constexpr std::chrono::seconds kDittoTimeLimit{600};
inline constexpr std::chrono::seconds kCodesignTimeLimit{120};
inline constexpr std::chrono::seconds kSpctlTimeLimit{120};

struct DmgChecks {
  bool codesign_valid = false;  // codesign --verify ended with 0
  bool spctl_accepted = false;  // spctl --assess ran and ended with 0
  bool operator==(const DmgChecks&) const = default;
};

// Detaches on destruction ("hdiutil detach {mount} -force"); a detach that
// cannot run is a warning, never a failure.
class MountedImage {
 public:
  MountedImage(std::filesystem::path mount_point, const ProcessRunner& runner)
      : mount_point_(std::move(mount_point)), runner_(&runner) {}
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;
  ~MountedImage();

  const std::filesystem::path& mount_point() const { return mount_point_; }

 private:
  std::filesystem::path mount_point_;
  const ProcessRunner* runner_;
};

// The first "mount-point" string among the dictionaries of the
// "system-entities" array of hdiutil's XML property list.
std::optional<std::string> plist_mount_point(std::string_view xml);

void detach_dmg(const std::filesystem::path& mount_point, const ProcessRunner& runner);

// Attaches `image` below `mount_base` (which exists), copies
// {mount point}/{bundle_name} onto `destination` with ditto (which copies the
// bundle's content into the destination folder, so `destination` is the
// bundle itself), detaches, then runs codesign and spctl on `destination`.
// Failures are Process texts naming the tool; the destination's partial copy
// is left for the caller's clean-up. Blocking.
tl::expected<DmgChecks, InstallError> install_from_dmg(const ProcessRunner& runner, const std::filesystem::path& image,
                                                       const std::filesystem::path& mount_base,
                                                       const std::string& bundle_name,
                                                       const std::filesystem::path& destination);

}  // namespace veltro
