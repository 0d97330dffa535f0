#pragma once

// Document files inside a project: where they may lie, reading them from
// their bytes and writing them in their fixed pretty form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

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

// A document file as read: the document and the version of the file it came
// from (the digest of its bytes).
struct DocumentFile {
  ProjectDocument document;
  std::string version;
  bool operator==(const DocumentFile&) const = default;
};

// Reads the document at `rel_path` of the project: none when no file lies
// there; the size limit is checked before the file is read, and no more than
// one byte past the limit is ever read, so a file that grows meanwhile is
// refused too. Checks version and module against the path.
tl::expected<std::optional<DocumentFile>, ProjectError> read_project_document_file(
    const std::filesystem::path& project_folder, std::string_view rel_path);

// What a save was built on. A save that names nothing may still replace only
// a file that reads as a document of its module.
struct BaseUnnamed {
  bool operator==(const BaseUnnamed&) const = default;
};
// No file was there when the editor looked.
struct BaseAbsent {
  bool operator==(const BaseAbsent&) const = default;
};
// The version the editor read or last wrote.
struct BaseVersion {
  std::string version;
  bool operator==(const BaseVersion&) const = default;
};
using DocumentBase = std::variant<BaseUnnamed, BaseAbsent, BaseVersion>;

// The refusal of a save whose base is no longer what lies on disk.
inline constexpr std::string_view kDocumentChangedField = "baseVersion";
inline constexpr std::string_view kDocumentChangedReason =
    "Das Dokument wurde inzwischen anderswo gespeichert; es wurde nicht überschrieben";

struct WrittenDocument {
  LastFileInfo info;
  std::string version;
};

// Checks and writes `document` at `rel_path` atomically, creating the
// module's folder. The file there is read first: one that does not read as a
// document of the module is never replaced (its reading fault is the
// answer), and one that is not `base` is refused as changed; a file that
// appears under an absent name meanwhile is kept as well. Returns the written
// file's description and version.
tl::expected<WrittenDocument, ProjectError> write_project_document_file(const std::filesystem::path& project_folder,
                                                                       std::string_view rel_path,
                                                                       const ProjectDocument& document,
                                                                       const DocumentBase& base = BaseUnnamed{});

}  // namespace veltro::projects
