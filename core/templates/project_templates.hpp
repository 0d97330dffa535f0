#pragma once

// Project templates: one folder with a "template.json" each, shipped in the
// assets folder's "projects" and kept in the library's "Vorlagen". A template
// makes one kind of project file: a copy of its own file for a program, or a
// new mockup or social document from the brand kit. Read afresh every time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "json/writer.hpp"

namespace veltro::templates {

enum class TemplateTarget : std::uint8_t { Program, Mockup, Social };
enum class TemplateSource : std::uint8_t { Builtin, Library };
// The project sub-folders; each name is also the path below the project folder.
enum class ProjectFolder : std::uint8_t { Motive, Mockups, Social, Video, Model3d, ExportPrint, ExportSocial };

std::string_view template_target_name(TemplateTarget target);
std::string_view template_source_name(TemplateSource source);
std::string_view project_folder_name(ProjectFolder folder);

struct TemplateFormat {
  std::string label;
  std::uint32_t width_px = 0;
  std::uint32_t height_px = 0;
  std::optional<std::uint32_t> dpi;
  std::optional<double> width_mm;
  std::optional<double> height_mm;
  bool operator==(const TemplateFormat&) const = default;
};

struct TemplateSummary {
  std::string id;  // "{source}:{template id}"
  std::string title;
  std::string description;
  TemplateTarget target = TemplateTarget::Program;
  std::optional<std::string> program_id;
  TemplateFormat format;
  double aspect = 1.0;  // width / max(height, 1)
  ProjectFolder folder = ProjectFolder::Motive;
  std::string file_extension;
  std::optional<std::string> print_profile_id;
  std::optional<std::string> preview_url;  // built-in templates only
  TemplateSource source = TemplateSource::Builtin;
  bool requires_setup = false;
  std::vector<std::string> tags;
  // Kept for making files, never sent.
  std::filesystem::path dir;
  std::optional<std::string> file;
  std::optional<std::string> mockup_template_id;
  std::optional<std::string> social_template_id;
};

// One template folder checked; the text says why it is unusable.
tl::expected<TemplateSummary, std::string> parse_raw_template(const std::filesystem::path& dir,
                                                              std::string_view folder_name, TemplateSource source);
// Appends the folder's valid templates in folder-name order; invalid ones are
// logged "Vorlage {} übersprungen: {}" and left out.
void scan_template_dir(const std::filesystem::path& folder, TemplateSource source, std::vector<TemplateSummary>& out);
// assets_dir/"projects" first, then library_root/"Vorlagen" when a root is set.
std::vector<TemplateSummary> load_project_templates(const std::filesystem::path& assets_dir,
                                                    const std::optional<std::filesystem::path>& library_root);

std::string template_preview_url(std::string_view folder_name, std::string_view preview);

void write_template_summary(json::Writer& w, const TemplateSummary& t);

}  // namespace veltro::templates
