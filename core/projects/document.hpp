#pragma once

// The documents the mockup and social editors keep in a project: their
// records, how a document's data is told apart by its shape, and the one
// pretty form they are written in.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "projects/folder.hpp"

namespace veltro::projects {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

enum class SocialFormat : std::uint8_t { Post, PostTall, Story, ReelCover };
enum class SocialExportFormat : std::uint8_t { Png, Jpeg };

std::string_view social_format_text(SocialFormat format);

struct MockupPlacement {
  double width_mm = 0;
  double offset_top_mm = 0;
  double offset_center_mm = 0;
  bool operator==(const MockupPlacement&) const = default;
};

struct MockupBackground {
  enum class Kind : std::uint8_t { Transparent, Color, Template } kind = Kind::Template;
  std::string hex;  // only for Color
  bool operator==(const MockupBackground&) const = default;
};

struct MockupDocument {
  std::string template_id;
  std::string color_id;
  std::optional<std::string> design_rel_path;
  MockupPlacement placement;
  MockupBackground background;
  Size export_size_px;
  bool operator==(const MockupDocument&) const = default;
};

struct SocialImageRef {
  std::string rel_path;
  Point focal;
  bool operator==(const SocialImageRef&) const = default;
};

struct SocialDocument {
  std::string template_id;
  SocialFormat format = SocialFormat::Post;
  std::map<std::string, std::string> texts;
  std::map<std::string, std::optional<SocialImageRef>> images;
  std::map<std::string, std::string> color_overrides;
  SocialExportFormat export_format = SocialExportFormat::Png;
  bool operator==(const SocialDocument&) const = default;
};

using ProjectDocumentData = std::variant<MockupDocument, SocialDocument>;

inline DocumentModule data_module(const ProjectDocumentData& data) {
  return std::holds_alternative<MockupDocument>(data) ? DocumentModule::Mockup : DocumentModule::Social;
}

struct ProjectDocument {
  std::uint8_t schema_version = 1;
  DocumentModule module = DocumentModule::Mockup;
  ProjectDocumentData data;
  bool operator==(const ProjectDocument&) const = default;
};

inline constexpr std::string_view kUntaggedDataText =
    "data did not match any variant of untagged enum ProjectDocumentData";

// The data member: a mockup when it reads as one, else a social document,
// else the one union text.
json::ReadResult<ProjectDocumentData> read_document_data(json::Reader& reader);
// The wrapper {schemaVersion, module, data}; the version and the module's
// agreement with the data are the callers' checks.
json::ReadResult<ProjectDocument> read_project_document(json::Reader& reader);

void write_project_document(json::Writer& w, const ProjectDocument& document);
// Its three members alone, for an answer that adds its own.
void write_project_document_members(json::Writer& w, const ProjectDocument& document);

}  // namespace veltro::projects
