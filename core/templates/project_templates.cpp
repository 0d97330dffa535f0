/*
 * Turns template folders on disk into checked TemplateSummary values and writes those out as JSON.
 * load_project_templates scans the built-in folder and then, if a library root is set, the library
 * folder. Each scan collects the sub-folders that hold a template.json, sorts them and passes them
 * one by one to parse_raw_template. That reads the JSON into a RawTemplate first, checks it
 * against the folder and its target, and only then fills the summary. An error travels up as text
 * and ends as a log warning in the scan, so one bad template does not stop the others. Nothing is
 * cached between calls.
 */
#include "templates/project_templates.hpp"

#include <algorithm>
#include <system_error>

#include <spdlog/spdlog.h>

#include "brand/asset_refs.hpp"
#include "error/core_error.hpp"
#include "json/optional_text.hpp"
#include "json/read_values.hpp"
#include "json/reader.hpp"
#include "json/struct_reader.hpp"
#include "detect/text_path.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/overloaded.hpp"

namespace veltro::templates {

namespace fs = std::filesystem;

namespace {

using json::assign;
using json::Reader;
using json::read_fail;
using json::ReadResult;
using Status = ReadResult<void>;

// These three tables are indexed by the enum's numeric value, so their order must match the
// enumerators in the header: ProjectFolder::Model3d is 4 and gives "3D". A new enumerator needs
// its entry at the same position, or the lookup reads the wrong name or past the end.
constexpr std::string_view kTargetNames[] = {"program", "mockup", "social"};
constexpr std::string_view kSourceNames[] = {"builtin", "library"};
constexpr std::string_view kFolderNames[] = {"Motive", "Mockups", "Social", "Video", "3D", "Export/Druck",
                                             "Export/Social"};

// Tries null first, since a number read would fail on it. Null becomes an empty optional, while 0
// stays a real value; a failure of either read is passed on unchanged.
ReadResult<std::optional<std::uint32_t>> read_optional_u32(Reader& rd) {
  auto null = rd.take_null();
  if (!null) return read_fail(null.error());
  if (*null) return std::optional<std::uint32_t>{};
  auto v = rd.read_u32();
  if (!v) return read_fail(v.error());
  return std::optional<std::uint32_t>(*v);
}

// Same null-first order as read_optional_u32, for fractional sizes such as millimetres.
ReadResult<std::optional<double>> read_optional_f64(Reader& rd) {
  auto null = rd.take_null();
  if (!null) return read_fail(null.error());
  if (*null) return std::optional<double>{};
  auto v = rd.read_f64();
  if (!v) return read_fail(v.error());
  return std::optional<double>(*v);
}

ReadResult<TemplateFormat> read_format(Reader& rd) {
  TemplateFormat out;
  // The position in this list is the index the switch below receives and the one require checks,
  // so keys, cases and required indices have to change together. The default case stands for the
  // last key, heightMm; a key appended here without its own case would be read into that member.
  json::Fields fields({"label", "widthPx", "heightPx", "dpi", "widthMm", "heightMm"});
  auto read = json::read_members(rd, "struct TemplateFormat", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.label);
      case 1: return assign(rd.read_u32(), out.width_px);
      case 2: return assign(rd.read_u32(), out.height_px);
      case 3: return assign(read_optional_u32(rd), out.dpi);
      case 4: return assign(read_optional_f64(rd), out.width_mm);
      default: return assign(read_optional_f64(rd), out.height_mm);
    }
  });
  if (!read) return read_fail(read.error());
  // Label and both pixel sizes must be present; dpi and the millimetre sizes may be missing or
  // null and then stay empty.
  if (auto required = fields.require(rd, {0, 1, 2}); !required) return read_fail(required.error());
  return out;
}

// The document as read, before its members are checked against each other or the disk. The initial
// values are what an absent optional key leaves behind: requiresSetup false, tags empty.
struct RawTemplate {
  std::string id, title, description;
  TemplateTarget target = TemplateTarget::Program;
  std::optional<std::string> program_id;
  TemplateFormat format;
  ProjectFolder folder = ProjectFolder::Motive;
  std::string file_extension;
  std::optional<std::string> file, social_template_id, mockup_template_id, print_profile_id, preview;
  bool requires_setup = false;
  std::vector<std::string> tags;
};

ReadResult<RawTemplate> read_raw_template(Reader& rd) {
  RawTemplate out;
  json::Fields fields({"id", "title", "description", "target", "format", "folder", "fileExtension", "programId",
                       "file", "socialTemplateId", "mockupTemplateId", "printProfileId", "preview", "requiresSetup",
                       "tags"});
  auto read = json::read_members(rd, "struct RawTemplate", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.id);
      case 1: return assign(rd.read_string(), out.title);
      case 2: return assign(rd.read_string(), out.description);
      case 3: {
        // read_variant yields the position of the matched name, which is cast straight to the
        // enum. The list therefore has to keep the enumerator order, as kTargetNames does:
        // "mockup" is 1 and becomes TemplateTarget::Mockup.
        auto target = rd.read_variant({"program", "mockup", "social"});
        if (!target) return read_fail(target.error());
        out.target = static_cast<TemplateTarget>(*target);
        return {};
      }
      case 4: return assign(read_format(rd), out.format);
      case 5: {
        // Same position-to-enum cast as for the target; "Export/Druck" is 5 and becomes
        // ExportPrint.
        auto folder = rd.read_variant({"Motive", "Mockups", "Social", "Video", "3D", "Export/Druck", "Export/Social"});
        if (!folder) return read_fail(folder.error());
        out.folder = static_cast<ProjectFolder>(*folder);
        return {};
      }
      case 6: return assign(rd.read_string(), out.file_extension);
      case 7: return assign(json::read_optional_string(rd), out.program_id);
      case 8: return assign(json::read_optional_string(rd), out.file);
      case 9: return assign(json::read_optional_string(rd), out.social_template_id);
      case 10: return assign(json::read_optional_string(rd), out.mockup_template_id);
      case 11: return assign(json::read_optional_string(rd), out.print_profile_id);
      case 12: return assign(json::read_optional_string(rd), out.preview);
      case 13: return assign(rd.read_bool(), out.requires_setup);
      default: return assign(json::read_strings(rd), out.tags);
    }
  });
  if (!read) return read_fail(read.error());
  // Indices 0 to 6 are id through fileExtension. Which of the later keys a template needs depends
  // on its target, so parse_raw_template decides that.
  if (auto required = fields.require(rd, {0, 1, 2, 3, 4, 5, 6}); !required) return read_fail(required.error());
  return out;
}

// status follows links, so a link to a regular file counts as one. A missing path or a failed
// query gives a file type that is not regular, hence false instead of an exception.
bool is_regular_file_followed(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

std::string root_path_error_text(const RootPathError& error) {
  return std::visit(Overloaded{[](const RelPathError& e) { return std::string(rel_path_error_text(e)); },
                               [](const IoError& e) { return io_error_text(e); }},
                    error.v);
}

}  // namespace

std::string_view template_target_name(TemplateTarget target) { return kTargetNames[static_cast<std::size_t>(target)]; }
std::string_view template_source_name(TemplateSource source) { return kSourceNames[static_cast<std::size_t>(source)]; }
std::string_view project_folder_name(ProjectFolder folder) { return kFolderNames[static_cast<std::size_t>(folder)]; }

// The "projects/" prefix mirrors the sub-folder that load_project_templates scans under the assets
// folder; the two have to change together.
std::string template_preview_url(std::string_view folder_name, std::string_view preview) {
  return brand::asset_url("projects/" + std::string(folder_name) + "/" + std::string(preview));
}

tl::expected<TemplateSummary, std::string> parse_raw_template(const fs::path& dir, std::string_view folder_name,
                                                              TemplateSource source) {
  auto bytes = read_file(dir / "template.json");
  if (!bytes) return tl::unexpected(bytes.error().text());
  auto raw = json::read_document(*bytes, read_raw_template);
  if (!raw) return tl::unexpected(raw.error().text());
  // Holding the id equal to the folder name makes ids unique within one scanned folder, because
  // two sub-folders cannot share a name.
  if (raw->id != folder_name) return tl::unexpected("id `" + raw->id + "` passt nicht zum Ordner");
  // A named file is checked for all targets, even where it is not required. The existence test
  // comes last because it follows links, so the link check has to run before it.
  if (raw->file) {
    auto joined = join_rel_path(dir, *raw->file);
    if (!joined) return tl::unexpected(std::string(rel_path_error_text(joined.error())));
    // A link inside the template would copy whatever it points at into the
    // project; library templates are shared, so no link is followed.
    if (auto no_links = ensure_no_links(dir, *joined); !no_links) {
      return tl::unexpected(root_path_error_text(no_links.error()));
    }
    if (!is_regular_file_followed(*joined)) return tl::unexpected("Vorlagendatei `" + *raw->file + "` fehlt");
  }
  // Each target demands the one member its project file is made from. Extra members are accepted
  // and carried into the summary, for example a socialTemplateId on a mockup template.
  if (raw->target == TemplateTarget::Program && !raw->file) {
    return tl::unexpected(std::string("Ziel program braucht `file`"));
  }
  if (raw->target == TemplateTarget::Mockup && !raw->mockup_template_id) {
    return tl::unexpected(std::string("Ziel mockup braucht `mockupTemplateId`"));
  }
  if (raw->target == TemplateTarget::Social && !raw->social_template_id) {
    return tl::unexpected(std::string("Ziel social braucht `socialTemplateId`"));
  }
  TemplateSummary out;
  // A preview that is absent from disk, or belongs to a library template, just leaves the URL
  // empty; the template itself stays usable.
  if (source == TemplateSource::Builtin && raw->preview &&
      is_regular_file_followed(dir / fs_path_from_text(*raw->preview))) {
    out.preview_url = template_preview_url(folder_name, *raw->preview);
  }
  // The source prefix keeps equal names apart: a folder "poster" in both places gives
  // "builtin:poster" and "library:poster".
  out.id = std::string(template_source_name(source)) + ":" + raw->id;
  out.title = std::move(raw->title);
  out.description = std::move(raw->description);
  out.target = raw->target;
  out.program_id = std::move(raw->program_id);
  // The conversion to double avoids integer division: 1920 by 1080 gives about 1.78, not 1. A
  // height of 0 is raised to 1, so 1080 by 0 gives 1080 and not infinity.
  out.aspect = static_cast<double>(raw->format.width_px) /
               static_cast<double>(std::max<std::uint32_t>(raw->format.height_px, 1));
  out.format = std::move(raw->format);
  out.folder = raw->folder;
  out.file_extension = std::move(raw->file_extension);
  out.print_profile_id = std::move(raw->print_profile_id);
  out.source = source;
  out.requires_setup = raw->requires_setup;
  out.tags = std::move(raw->tags);
  out.dir = dir;
  out.file = std::move(raw->file);
  out.mockup_template_id = std::move(raw->mockup_template_id);
  out.social_template_id = std::move(raw->social_template_id);
  return out;
}

void scan_template_dir(const fs::path& folder, TemplateSource source, std::vector<TemplateSummary>& out) {
  struct Entry {
    std::string name;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that does not exist or cannot be opened adds nothing and is not logged, so a library
  // without templates is no error.
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // Entries without a template.json are passed over silently; a warning is kept for those that
    // have one but fail the checks.
    if (!is_regular_file_followed(it->path() / "template.json")) continue;
    entries.push_back({path_text(it->path().filename()), it->path()});
  }
  // Directory iteration has no guaranteed order, so sorting makes the result repeatable. Names
  // compare by byte, which puts "Zebra" before "apfel"; the path decides if two names come out as
  // equal text.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.path < b.path;
  });
  for (const Entry& e : entries) {
    auto parsed = parse_raw_template(e.path, e.name, source);
    if (!parsed) {
      spdlog::warn("Vorlage {} übersprungen: {}", e.name, parsed.error());
      continue;
    }
    out.push_back(std::move(*parsed));
  }
}

std::vector<TemplateSummary> load_project_templates(const fs::path& assets_dir,
                                                    const std::optional<fs::path>& library_root) {
  std::vector<TemplateSummary> out;
  // Both scans append to the same vector and sort only their own entries, so a library template
  // "A" still follows a built-in "Z".
  scan_template_dir(assets_dir / "projects", TemplateSource::Builtin, out);
  if (library_root) scan_template_dir(*library_root / "Vorlagen", TemplateSource::Library, out);
  return out;
}

void write_template_summary(json::Writer& w, const TemplateSummary& t) {
  w.begin_object()
      .member("id", t.id)
      .member("title", t.title)
      .member("description", t.description)
      .member("target", template_target_name(t.target));
  json::write_optional_member(w, "programId", t.program_id);
  w.key("format").begin_object().member("label", t.format.label).member("widthPx", t.format.width_px).member(
      "heightPx", t.format.height_px);
  // The three optional format numbers always get their key, with null for an empty value, so a
  // reader can tell "not given" from 0.
  w.key("dpi");
  if (t.format.dpi) w.number(*t.format.dpi); else w.null();
  w.key("widthMm");
  if (t.format.width_mm) w.number(*t.format.width_mm); else w.null();
  w.key("heightMm");
  if (t.format.height_mm) w.number(*t.format.height_mm); else w.null();
  w.end_object();
  w.member("aspect", t.aspect).member("folder", project_folder_name(t.folder)).member("fileExtension", t.file_extension);
  json::write_optional_member(w, "printProfileId", t.print_profile_id);
  json::write_optional_member(w, "previewUrl", t.preview_url);
  w.member("source", template_source_name(t.source)).member("requiresSetup", t.requires_setup).key("tags").begin_array();
  for (const auto& tag : t.tags) w.string(tag);
  w.end_array().end_object();
}

}  // namespace veltro::templates
