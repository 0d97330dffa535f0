/*
 * Reports the free bytes of a folder's volume through statvfs, using one stateless probe shared by
 * the whole process.
 */
#include "platform/volume_space.hpp"

#ifndef _WIN32

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace veltro::platform {

namespace {

class StatvfsProbe final : public VolumeProbe {
 public:
  tl::expected<std::uint64_t, OsError> available_bytes(const std::filesystem::path& folder) const override {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return tl::unexpected(OsError::last_errno());
    // f_bavail leaves out the blocks reserved for the superuser.
    const std::uint64_t blocks = info.f_bavail;
    // The block counts are in units of f_frsize; f_bsize steps in only when that is zero.
    const std::uint64_t block_size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    // Dividing first detects overflow without causing it: with 4096-byte blocks, 2^52 blocks would
    // make 2^64, so the maximum is returned.
    if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    return blocks * block_size;
  }
};

}  // namespace

const VolumeProbe& system_volume_probe() {
  static const StatvfsProbe probe;
  return probe;
}

}  // namespace veltro::platform

#endif
