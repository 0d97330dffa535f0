#pragma once

// Keeping the thumbnail folder in bounds: previews of files that are gone or
// changed stay behind, so past a size the oldest go when a library opens.

#include <cstdint>
#include <filesystem>

namespace veltro::library {

inline constexpr std::uint64_t kMaxThumbnailCacheBytes = 1'073'741'824;

// Deletes the oldest files (by modification time) until the folder holds at
// most `max_bytes`. Blocking.
void prune_thumbnail_cache(const std::filesystem::path& dir, std::uint64_t max_bytes);

}  // namespace veltro::library
