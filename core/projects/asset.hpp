#pragma once

// Bringing a file into a project: found where it already lies in the project,
// or copied into a project folder under the next free name.

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "projects/folder.hpp"

namespace veltro::projects {

inline constexpr int kMaxNameTries = 1000;

struct AddedAsset {
  std::string rel_path;  // "{folder}/{name}"
  std::filesystem::path path;
  bool copied = false;  // false: a file that was there already is used
};

// The candidate names "name", "stem-2.ext" … "stem-1000.ext", split at the
// last dot that is not the first character.
std::string numbered_name(std::string_view name, int n);

// Where `source` lies when it is already a visible file of the project
// ("Motive/motiv.png"), so that it is used there instead of being copied again;
// none for a file outside the project (also one a link inside it leads to) or
// in a hidden folder.
std::optional<AddedAsset> asset_in_project(const std::filesystem::path& project_folder,
                                           const std::filesystem::path& source);

// Copies `source` into `folder` of the project: the name is the source's own
// made safe, or the next numbered one when taken; the file is created only
// where nothing is, streamed, and removed again when the copy fails. A taken
// name whose file holds the source's very bytes (an earlier copy of it) is
// used as it is, so the same picture brought in again is not copied again.
tl::expected<AddedAsset, ProjectError> add_asset_copy(const std::filesystem::path& project_folder,
                                                      ProjectFolder folder, const std::filesystem::path& source);

}  // namespace veltro::projects
