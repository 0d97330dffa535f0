/*
 * Moves an unusable file out of the way under a time-stamped name.
 */
#include "state/set_aside.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "util/fs.hpp"

namespace veltro {

tl::expected<std::filesystem::path, IoError> set_aside_corrupt_file(const std::filesystem::path& path) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which is raised to 0 to keep a minus sign out
  // of the name.
  const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  std::filesystem::path target = path;
  target += ".corrupt-" + std::to_string(seconds);
  if (auto renamed = rename_replacing(path, target); !renamed) {
    return tl::unexpected(IoError{IoOp::Rename, path, std::move(renamed.error())});
  }
  return target;
}

}  // namespace veltro
