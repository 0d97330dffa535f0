#pragma once

// Document files inside a project: where they may lie, reading them from
// their bytes and writing them in their fixed pretty form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "projects/document.hpp"
#include "projects/summary.hpp"

namespace veltro::projects {

// A document file is at most this large, read or written.
inline constexpr std::uint64_t kMaxDocumentBytes = 1'048'576;

// The module the path demands: the name must end ".mockup.json" or
// ".social.json" (any case) and lie directly in "Mockups" or "Social".
tl::expected<DocumentModule, ProjectError> check_document_path(std::string_view rel_path);

// The shape only: "Dokument nicht lesbar: {}" on "relPath" for any fault.
tl::expected<ProjectDocument, ProjectError> parse_project_document(std::string_view bytes);

// The file text (no line feed at the end), or the writer's description.
tl::expected<std::string, std::string> serialize_project_document(const ProjectDocument& document);

// Reads the document at `rel_path` of the project: none when no file lies
// there; the size limit is checked before the file is read, and no more than
// one byte past the limit is ever read, so a file that grows meanwhile is
// refused too. Checks version and module against the path.
tl::expected<std::optional<ProjectDocument>, ProjectError> read_project_document_file(
    const std::filesystem::path& project_folder, std::string_view rel_path);

// Checks and writes `document` at `rel_path` atomically, creating the
// module's folder. Returns the written file's description.
tl::expected<LastFileInfo, ProjectError> write_project_document_file(const std::filesystem::path& project_folder,
                                                                     std::string_view rel_path,
                                                                     const ProjectDocument& document);

}  // namespace veltro::projects
