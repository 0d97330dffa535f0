#pragma once

// A new, empty project: its folder under a free name, the seven sub-folders
// and projekt.json.

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "projects/project_file.hpp"

namespace veltro::projects {

inline constexpr std::size_t kMaxProjectNameChars = 80;

struct NewProject {
  std::string name;                       // as typed
  std::optional<std::string> collection;  // as sent
  std::string created_by;
  std::string id;          // the new project's id
  std::string created_at;  // RFC 3339
};

// The trimmed name, or InvalidInput on "name".
Result<std::string> check_project_name(std::string_view name);

// Creates the folder under `root` (which must exist) as the sanitised name,
// or "{name} ({n})" from 2 on when that is taken; the project's name then
// carries the same counter. Each folder is made by one
// call that fails when anything is there already, so two creations at the
// same moment never share a folder. Then the sub-folders and projekt.json,
// which is published without replacing. Returns the project folder.
Result<std::filesystem::path> create_project_folder(const std::filesystem::path& root, const NewProject& project);

// The record written at creation.
ProjectFileData new_project_file_data(const NewProject& project, std::string trimmed_name);

}  // namespace veltro::projects
