#pragma once

// One project folder read for the project list: its file, its counted files
// and the newest of them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/writer.hpp"
#include "projects/folder.hpp"
#include "util/time.hpp"

namespace veltro::projects {

// One file inside a project as the front end sees it.
struct LastFileInfo {
  std::string rel_path;  // "/" between components
  std::string modified_at;
  std::optional<std::string> program_id;
  std::optional<DocumentModule> module;
  bool operator==(const LastFileInfo&) const = default;
};

struct ProjectFileStats {
  std::uint32_t file_count = 0;
  std::optional<std::string> newest_rel_path;
  std::optional<UtcTime> newest_modified;
};

struct ProjectSummary {
  std::string id;
  std::string name;
  std::optional<std::string> collection;
  std::string dir;  // display form
  bool in_library = false;
  std::uint32_t file_count = 0;
  std::optional<LastFileInfo> last_file;
  std::string created_at;
  std::string updated_at;
  bool missing = false;
  bool operator==(const ProjectSummary&) const = default;
};

UtcTime file_time_utc(std::filesystem::file_time_type t);

// Builds the description of one project file; touches no file.
LastFileInfo last_file_info(std::string_view rel_path, UtcTime modified);

// Counts the project's files: at most five levels deep, without hidden
// entries, the top-level "Export" and the top-level projekt.json, following no
// link below the folder. Never fails; what cannot be read is left out.
ProjectFileStats walk_project_files(const std::filesystem::path& folder);

// Reads the project in `folder`. NotFound (the folder as text) without
// projekt.json; Io for a file that cannot be read; InvalidInput for a newer
// format version. `home` gives the display form of the folder.
tl::expected<ProjectSummary, ProjectError> read_project(const std::filesystem::path& folder, bool in_library,
                                                        const std::optional<std::filesystem::path>& home);

void write_last_file_info(json::Writer& w, const LastFileInfo& info);
// Its members alone, for an answer that adds its own.
void write_last_file_info_members(json::Writer& w, const LastFileInfo& info);
void write_project_summary(json::Writer& w, const ProjectSummary& summary);
std::string project_summary_json(const ProjectSummary& summary);

}  // namespace veltro::projects
