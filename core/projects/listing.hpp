#pragma once

// The project list: the project folders of the projects root merged with
// the remembered project index, in the order the projects page shows.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "projects/summary.hpp"
#include "state/state.hpp"

namespace veltro::projects {

struct ListedProject {
  ProjectSummary summary;
  std::filesystem::path folder;  // the real path, never sent to the front end
};

// Never fails. `now` stands in for placeholders without a last-opened time.
std::vector<ListedProject> scan_projects(const std::filesystem::path& root, bool in_library,
                                         const std::vector<ProjectIndexEntry>& index,
                                         const std::optional<std::filesystem::path>& home,
                                         const std::string& now);

// Newest first by updatedAt, then by name, both byte by byte; stable.
void sort_projects(std::vector<ListedProject>& list);

// The index with `id` moved to the end under its new folder and time.
void remember_in_index(std::vector<ProjectIndexEntry>& index, const std::string& id,
                       const std::filesystem::path& folder, const std::string& now);

}  // namespace veltro::projects
