#pragma once

// The shipped content folder ("packs" of the resource folder): finding its
// template folders and reading its JSON files into generic values.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro::brand {

struct TemplateDir {
  std::string name;  // the folder name, which is the template's id
  std::filesystem::path path;
};

// The direct sub-folders of assets_dir/kind ("mockups", "social") that hold a
// regular "template.json" (links followed), sorted by name byte by byte. A
// folder that cannot be read gives an empty list; unsuitable entries are left
// out silently.
std::vector<TemplateDir> list_template_dirs(const std::filesystem::path& assets_dir, std::string_view kind);

// The whole file as one generic JSON value. Read failure: Io (read, path);
// not exactly one JSON value: InvalidPack "{path}: {reader message}".
tl::expected<nlohmann::json, SetupError> read_json_value(const std::filesystem::path& path);

}  // namespace veltro::brand
