#include "projects/summary.hpp"

#include <system_error>
#include <vector>

#include "library/classify.hpp"
#include "paths/names.hpp"
#include "projects/project_file.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro::projects {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxWalkDepth = 5;

void walk(const fs::path& dir, const std::string& rel_prefix, int depth, ProjectFileStats& stats) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const auto& entry = *it;
    const std::string name = lossy_utf8(path_text(entry.path().filename()));
    if (name.starts_with('.')) continue;
    if (depth == 1 && name == "Export") continue;
    std::error_code type_ec;
    const auto status = entry.symlink_status(type_ec);
    if (type_ec) continue;
    const std::string rel = rel_prefix.empty() ? name : rel_prefix + "/" + name;
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
#ifdef _WIN32
      // Junctions are reparse points that is_symlink does not report.
      if (!is_real_dir(entry.path())) continue;
#endif
      if (depth < kMaxWalkDepth) walk(entry.path(), rel, depth + 1, stats);
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    if (depth == 1 && name == kProjectFileName) continue;
    ++stats.file_count;
    std::error_code time_ec;
    const auto written = fs::last_write_time(entry.path(), time_ec);
    if (time_ec) continue;
    const UtcTime t = file_time_utc(written);
    if (!stats.newest_modified || t > *stats.newest_modified) {
      stats.newest_modified = t;
      stats.newest_rel_path = rel;
    }
  }
}

void optional_string(json::Writer& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

}  // namespace

UtcTime file_time_utc(fs::file_time_type t) {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(t));
}

LastFileInfo last_file_info(std::string_view rel_path, UtcTime modified) {
  LastFileInfo info;
  info.rel_path = std::string(rel_path);
  for (auto& c : info.rel_path) {
    if (c == '\\') c = '/';
  }
  info.modified_at = format_rfc3339(modified);
  info.program_id = library::program_for_file(info.rel_path);
  info.module = document_module_for_path(info.rel_path);
  return info;
}

ProjectFileStats walk_project_files(const fs::path& folder) {
  ProjectFileStats stats;
  walk(folder, "", 1, stats);
  return stats;
}

tl::expected<ProjectSummary, ProjectError> read_project(const fs::path& folder, bool in_library,
                                                        const std::optional<fs::path>& home) {
  auto file = read_project_file(folder / kProjectFileName);
  if (!file) return tl::unexpected(ProjectError{std::move(file.error())});
  if (!*file) return tl::unexpected(ProjectError{ProjectError::NotFound{lossy_utf8(path_text(folder))}});
  const ProjectFileData& data = **file;
  if (data.format_version > kProjectFormatVersion) {
    return tl::unexpected(ProjectError{InvalidInput{"projekt.json", "stammt von einer neueren App-Version"}});
  }
  const auto stats = walk_project_files(folder);
  std::error_code ec;
  const auto folder_written = fs::last_write_time(folder, ec);
  UtcTime updated = ec ? UtcTime{} : file_time_utc(folder_written);
  if (stats.newest_modified && *stats.newest_modified > updated) updated = *stats.newest_modified;

  ProjectSummary summary;
  summary.id = data.id;
  summary.name = data.name;
  summary.collection = data.collection;
  summary.dir = display_path(folder, home);
  summary.in_library = in_library;
  summary.file_count = stats.file_count;
  if (stats.newest_rel_path && stats.newest_modified) {
    summary.last_file = last_file_info(*stats.newest_rel_path, *stats.newest_modified);
  }
  summary.created_at = data.created_at;
  summary.updated_at = format_rfc3339(updated);
  summary.missing = false;
  return summary;
}

void write_last_file_info(json::Writer& w, const LastFileInfo& info) {
  w.begin_object();
  write_last_file_info_members(w, info);
  w.end_object();
}

void write_last_file_info_members(json::Writer& w, const LastFileInfo& info) {
  w.member("relPath", info.rel_path);
  w.member("modifiedAt", info.modified_at);
  optional_string(w, "programId", info.program_id);
  w.key("module");
  if (info.module) {
    w.string(document_module_text(*info.module));
  } else {
    w.null();
  }
}

void write_project_summary(json::Writer& w, const ProjectSummary& s) {
  w.begin_object();
  w.member("id", s.id);
  w.member("name", s.name);
  optional_string(w, "collection", s.collection);
  w.member("dir", s.dir);
  w.member("inLibrary", s.in_library);
  w.member("fileCount", s.file_count);
  w.key("lastFile");
  if (s.last_file) {
    write_last_file_info(w, *s.last_file);
  } else {
    w.null();
  }
  w.member("createdAt", s.created_at);
  w.member("updatedAt", s.updated_at);
  w.member("missing", s.missing);
  w.end_object();
}

std::string project_summary_json(const ProjectSummary& summary) {
  json::Writer w;
  write_project_summary(w, summary);
  return w.take();
}

}  // namespace veltro::projects
