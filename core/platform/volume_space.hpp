#pragma once

// Free space on the volume that holds a folder, as the calling user may use
// it (quotas and reserved blocks taken off). Replaceable, so the space checks
// of install planning can be tested without filling a disk.

#include <cstdint>
#include <filesystem>

#include <tl/expected.hpp>

#include "error/os_error.hpp"

namespace veltro::platform {

class VolumeProbe {
 public:
  virtual ~VolumeProbe() = default;
  // The bytes available to the calling user on the volume holding `folder`,
  // an existing folder. Windows asks for the volume's root first
  // (GetVolumePathNameW) and then for its free space (GetDiskFreeSpaceExW);
  // elsewhere statvfs answers for the folder directly.
  virtual tl::expected<std::uint64_t, OsError> available_bytes(const std::filesystem::path& folder) const = 0;
};

// The probe over this machine's volumes.
const VolumeProbe& system_volume_probe();

}  // namespace veltro::platform
