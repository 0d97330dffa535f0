#pragma once

// Showing what the application knows about in the system's file manager: the
// front end names the item by kind and id, the back end finds its path, opens
// it when it is a folder and otherwise opens its folder with it selected.

#include <filesystem>
#include <string>
#include <variant>

#include "app/app.hpp"
#include "error/app_error.hpp"
#include "json/reader.hpp"
#include "launch/system_opener.hpp"

namespace veltro {

struct RevealTarget {
  struct Installation {
    std::string installation_id;
    bool operator==(const Installation&) const = default;
  };
  struct Project {
    std::string project_id;
    bool operator==(const Project&) const = default;
  };
  struct ProjectFile {
    std::string project_id;
    std::string rel_path;
    bool operator==(const ProjectFile&) const = default;
  };
  struct LibraryEntry {
    std::string entry_id;
    bool operator==(const LibraryEntry&) const = default;
  };
  struct LibraryRoot {
    bool operator==(const LibraryRoot&) const = default;
  };
  struct FileHandle {
    std::string handle_id;
    bool operator==(const FileHandle&) const = default;
  };
  struct Logs {
    bool operator==(const Logs&) const = default;
  };
  struct PrintProfiles {
    bool operator==(const PrintProfiles&) const = default;
  };
  struct SetupBackups {
    std::string pack_id;
    bool operator==(const SetupBackups&) const = default;
  };
  std::variant<Installation, Project, ProjectFile, LibraryEntry, LibraryRoot, FileHandle, Logs, PrintProfiles,
               SetupBackups>
      v;
  bool operator==(const RevealTarget&) const = default;
};

struct RevealReq {
  RevealTarget target;
};

json::ReadResult<RevealReq> read_reveal_req(json::Reader& reader);

CoreError not_found_error(EntityKind entity, std::string id);

// Creates the folder and its missing parents; IoError createDir on failure.
Result<std::filesystem::path> ensure_folder(const std::filesystem::path& folder);

// The path a target names. The log, print-profile and backup folders are
// created first; for the others a missing path is the opener's to report.
Result<std::filesystem::path> reveal_target_path(App& app, const RevealTarget& target);

// A folder (links followed) is opened, anything else revealed in its folder.
// The opener's failure is internal "Im Dateimanager nicht gezeigt: {}".
tl::expected<void, AppError> show_in_file_manager(const std::filesystem::path& path, SystemOpener& opener);

tl::expected<void, AppError> reveal(App& app, const RevealReq& req, SystemOpener& opener);

}  // namespace veltro
