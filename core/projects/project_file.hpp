#pragma once

// projekt.json, the file that makes a folder a project.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/reader.hpp"

namespace veltro::projects {

inline constexpr std::string_view kProjectFileName = "projekt.json";
inline constexpr std::uint32_t kProjectFormatVersion = 1;

struct ProjectFileData {
  std::uint32_t format_version = kProjectFormatVersion;
  std::string id;
  std::string name;
  std::optional<std::string> collection;
  std::vector<std::string> formats;
  std::string created_at;
  std::string created_by;
  bool operator==(const ProjectFileData&) const = default;
};

json::ReadResult<ProjectFileData> read_project_file_data(json::Reader& reader);

// Pretty JSON, members in their fixed order, collection null when absent,
// one line feed at the end.
std::string serialize_project_file(const ProjectFileData& data);

// None when the file does not exist; any other read failure, and a file that
// is not valid projekt.json, is an IoError op Read on the file. The version is
// not checked here.
tl::expected<std::optional<ProjectFileData>, IoError> read_project_file(const std::filesystem::path& path);

// Replaces the file atomically (write_atomic).
tl::expected<void, IoError> write_project_file(const std::filesystem::path& path, const ProjectFileData& data);

// Writes the file of a new project through a temporary file that is then
// renamed without replacing: a projekt.json that another creation put there
// meanwhile stays as it is and the call fails with AlreadyExists.
tl::expected<void, IoError> publish_new_project_file(const std::filesystem::path& path, const ProjectFileData& data);

}  // namespace veltro::projects
