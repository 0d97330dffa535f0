#include "library/root_count.hpp"

#include <system_error>

#include "library/classify.hpp"
#include "library/scan.hpp"
#include "library/walk.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

// "Projekte/<folder>/projekt.json", compared with case.
bool is_project_marker(std::string_view rel) {
  const std::string prefix = std::string(kProjectsFolder) + "/";
  if (!rel.starts_with(prefix)) return false;
  const std::string_view rest = rel.substr(prefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  return rest.substr(slash + 1) == kProjectFile;
}

}  // namespace

RootCount count_library_root(const fs::path& root, const SteadyClock& now, std::chrono::milliseconds limit) {
  const SteadyClock clock = now ? now : [] { return std::chrono::steady_clock::now(); };
  const auto started = clock();
  RootCount count;
  std::uint64_t visited = 0;
  WalkOptions options;
  options.skip_hidden_folders = true;
  walk_folder(root, options, [&](const WalkEntry& entry) {
    if (!entry.is_dir && !entry.is_link) {
      std::uint64_t size = 0;
      if (auto st = stat_no_follow(entry.path)) {
        size = st->size;
      } else {
        std::error_code ec;
        const auto status = fs::symlink_status(entry.path, ec);
        // Vanished or unreadable: skipped without counting as visited.
        if (ec) return true;
        if (!fs::is_regular_file(status)) {
          ++visited;
          return true;
        }
      }
      if (is_project_marker(entry.rel_path)) ++count.project_count;
      if (!is_ignored_name(entry.name)) {
        ++count.file_count;
        count.total_bytes += size;
      }
    }
    // Every visited entry counts towards the next clock reading, so a long
    // run of folders or ignored files cannot outlast the limit.
    ++visited;
    if (visited % kCountClockEvery == 0 && clock() - started > limit) {
      count.timed_out = true;
      return false;
    }
    return true;
  });
  return count;
}

}  // namespace veltro::library
