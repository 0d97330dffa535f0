#pragma once

// New files in a project: a safe name in the template's folder, never
// replacing anything, written whole or not at all.

#include <filesystem>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "projects/folder.hpp"
#include "projects/summary.hpp"

namespace veltro::projects {

struct NewFileBytes {
  std::string bytes;
};
struct NewFileCopy {
  std::filesystem::path source;
};
using NewFileContent = std::variant<NewFileBytes, NewFileCopy>;

inline constexpr std::string_view kFileExistsReason = "Die Datei gibt es schon";

// Creates `target` only when nothing is there and writes the content: bytes
// as given, a copy streamed from its source in blocks. The source is opened
// before the target is made, so an unreadable source leaves nothing behind;
// a failure while copying, writing or flushing removes the file made here.
// Taken name: InvalidInput "fileName" kFileExistsReason.
tl::expected<void, ProjectError> copy_file_new(const std::filesystem::path& target, const NewFileContent& content);

// True for the error copy_file_new gives when the name was taken.
bool is_name_taken(const ProjectError& error);

struct NewFile {
  LastFileInfo info;
  std::filesystem::path path;
};

// The file "{folder}/{name}.{ext}" in the project, from what the user typed.
tl::expected<NewFile, ProjectError> new_file_rel_path(const std::filesystem::path& project_folder,
                                                      ProjectFolder folder, std::string_view extension,
                                                      std::string_view file_name, const NewFileContent& content);

// The name the rules make of what the user typed: extension without leading
// dots and lower-cased, the name trimmed, one trailing ".{ext}" cut, made
// safe. Empty after trimming: InvalidInput "fileName".
struct NewFileName {
  std::string name;
  std::string extension;
};
tl::expected<NewFileName, ProjectError> new_file_name(std::string_view extension, std::string_view file_name);

}  // namespace veltro::projects
