#pragma once

// The fixed sub-folders of a project and the two kinds of documents the
// editors keep in it. Pure; never touches the disk.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/reader.hpp"

namespace veltro::projects {

enum class ProjectFolder : std::uint8_t { Motive, Mockups, Social, Video, ThreeD, ExportPrint, ExportSocial };

inline constexpr std::array<ProjectFolder, 7> kProjectFolders{
    ProjectFolder::Motive, ProjectFolder::Mockups,     ProjectFolder::Social,      ProjectFolder::Video,
    ProjectFolder::ThreeD, ProjectFolder::ExportPrint, ProjectFolder::ExportSocial};

// The JSON string, which is also the folder's path below the project folder.
std::string_view project_folder_text(ProjectFolder folder);
// Exact, case-sensitive match of one of the seven strings.
std::optional<ProjectFolder> project_folder_from_str(std::string_view text);
// A JSON string naming a folder; another string fails naming the seven.
json::ReadResult<ProjectFolder> read_project_folder(json::Reader& reader);

enum class DocumentModule : std::uint8_t { Mockup, Social };

std::string_view document_module_text(DocumentModule module);
// The folder the documents of this kind lie in directly.
std::string_view document_module_folder(DocumentModule module);
json::ReadResult<DocumentModule> read_document_module(json::Reader& reader);

// The module by the last component's suffix (".mockup.json", ".social.json",
// any case); "/" and "\" both end a component.
std::optional<DocumentModule> document_module_for_path(std::string_view path);

}  // namespace veltro::projects
