/*
 * Shrinks a folder to a byte limit by listing its regular files, adding up their sizes and
 * deleting from the oldest on until the sum fits. Subfolders are neither entered nor counted.
 */
#include "library/thumbnail_cache.hpp"

#include <algorithm>
#include <vector>

namespace veltro::library {

namespace fs = std::filesystem;

void prune_thumbnail_cache(const fs::path& dir, std::uint64_t max_bytes) {
  struct Cached {
    fs::path path;
    fs::file_time_type modified;
    std::uint64_t size;
  };
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<Cached> files;
  std::uint64_t total = 0;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    const auto size = it->file_size(entry_ec);
    const auto modified = it->last_write_time(entry_ec);
    if (entry_ec) continue;
    files.push_back({it->path(), modified, size});
    total += size;
  }
  if (total <= max_bytes) return;
  std::sort(files.begin(), files.end(), [](const Cached& a, const Cached& b) { return a.modified < b.modified; });
  for (const auto& file : files) {
    // With a limit of 100 and files of 60, 50 and 40 from old to new, removing the 60 leaves 90
    // and the loop stops.
    if (total <= max_bytes) break;
    std::error_code remove_ec;
    // A file that cannot be deleted stays in the sum, so a newer one goes in its place.
    if (fs::remove(file.path, remove_ec)) total -= file.size;
  }
}

}  // namespace veltro::library
