/*
 * Builds the project list in two passes: first the sub-folders of the root that read as projects,
 * then the index entries whose id the first pass did not find. An index entry that cannot be read
 * still appears, as a placeholder marked missing. The merged list is sorted last, so the order of
 * the passes matters only for ties.
 */
#include "projects/listing.hpp"

#include <algorithm>
#include <system_error>

#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "util/text.hpp"

namespace veltro::projects {

namespace fs = std::filesystem;

namespace {

bool is_link_entry(const fs::path& path) {
  auto attributes = real_fs_probe().symlink_attributes(path);
  return attributes && attributes->is_link();
}

ProjectSummary placeholder(const ProjectIndexEntry& entry, const std::optional<fs::path>& home,
                           const std::string& now) {
  ProjectSummary s;
  s.id = entry.id;
  // A folder stored with a trailing separator has an empty filename: "/a/b/" is first cut to
  // "/a/b" so that the name becomes "b". A bare root has no relative path and stays as it is; its
  // empty name then falls back to the id.
  auto last = entry.dir;
  if (!last.has_filename() && last.has_relative_path()) last = last.parent_path();
  const std::string name = lossy_utf8(path_text(last.filename()));
  s.name = name.empty() ? entry.id : name;
  s.dir = display_path(entry.dir, home);
  s.created_at = entry.last_opened_at.value_or(now);
  s.updated_at = s.created_at;
  s.missing = true;
  return s;
}

}  // namespace

std::vector<ListedProject> scan_projects(const fs::path& root, bool in_library,
                                         const std::vector<ProjectIndexEntry>& index,
                                         const std::optional<fs::path>& home, const std::string& now) {
  std::vector<ListedProject> list;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  // A root that cannot be opened just skips this pass; the index entries are still listed.
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path path = it->path();
      std::error_code status_ec;
      // fs::status follows links, so a link to a folder passes here; the next check drops it when
      // in_library is set.
      if (!fs::is_directory(fs::status(path, status_ec)) || status_ec) continue;
      if (in_library && is_link_entry(path)) continue;
      if (lossy_utf8(path_text(path.filename())).starts_with('.')) continue;
      auto summary = read_project(path, in_library, home);
      if (summary) list.push_back({std::move(*summary), path});
    }
  }
  for (const auto& entry : index) {
    // Compares with the growing list, so a placeholder also keeps a later index entry with the
    // same id from being added twice.
    const bool listed =
        std::any_of(list.begin(), list.end(), [&](const ListedProject& p) { return p.summary.id == entry.id; });
    if (listed) continue;
    auto summary = read_project(entry.dir, false, home);
    if (summary) {
      list.push_back({std::move(*summary), entry.dir});
    } else {
      list.push_back({placeholder(entry, home, now), entry.dir});
    }
  }
  sort_projects(list);
  return list;
}

void sort_projects(std::vector<ListedProject>& list) {
  std::stable_sort(list.begin(), list.end(), [](const ListedProject& a, const ListedProject& b) {
    if (a.summary.updated_at != b.summary.updated_at) return a.summary.updated_at > b.summary.updated_at;
    return a.summary.name < b.summary.name;
  });
}

void remember_in_index(std::vector<ProjectIndexEntry>& index, const std::string& id, const fs::path& folder,
                       const std::string& now) {
  // The old entry goes before the new one is built, so `id` and `folder` must not refer into an
  // element of `index`.
  std::erase_if(index, [&](const ProjectIndexEntry& e) { return e.id == id; });
  index.push_back(ProjectIndexEntry{id, folder, now});
}

}  // namespace veltro::projects
