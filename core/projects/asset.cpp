/*
 * Finds a file that already lies in a project, or brings it in as a copy. asset_in_project changes
 * nothing on disk: it resolves links on both sides, builds the path between them and then asks the
 * project's path rules. add_asset_copy makes the folder first and then walks the candidates of
 * numbered_name until one can be created or already holds the same bytes. Both answer with a
 * "/"-separated path relative to the project and the full path beside it.
 */
#include "projects/asset.hpp"

#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "projects/new_file.hpp"
#include "projects/visible_path.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro::projects {

namespace fs = std::filesystem;

namespace {

ProjectError from_root_error(const RootPathError& error) {
  return std::visit([](const auto& inner) { return ProjectError{inner}; }, error.v);
}

// A plain file (never a link) with the same content; one that cannot be read counts as different.
bool holds_same_bytes(const fs::path& taken, const fs::path& source) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to an identical file counts as different
  // and the next number is tried.
  if (!fs::is_regular_file(fs::symlink_status(taken, ec)) || ec) return false;
  auto same = same_file_content(taken, source);
  return same && *same;
}

}  // namespace

std::string numbered_name(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  // With n = 2, "a.tar.gz" splits at its last dot into "a.tar-2.gz"; ".profile" has its dot at 0,
  // is not split and becomes ".profile-2".
  const auto dot = name.rfind('.');
  const bool split = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = split ? name.substr(0, dot) : name;
  const std::string_view ext = split ? name.substr(dot) : std::string_view();
  return std::string(stem) + "-" + std::to_string(n) + std::string(ext);
}

std::optional<AddedAsset> asset_in_project(const fs::path& project_folder, const fs::path& source) {
  std::error_code ec;
  const fs::path root = fs::canonical(project_folder, ec);
  if (ec) return std::nullopt;
  // Links are resolved before the comparison, so a link in the project that leads outside yields a
  // path starting with ".." and is refused below.
  const fs::path file = fs::canonical(source, ec);
  if (ec) return std::nullopt;
  std::string rel;
  for (const auto& part : file.lexically_relative(root)) {
    const std::string text = path_text(part);
    // The project folder itself gives ".", which is no file in it.
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    if (!rel.empty()) rel += '/';
    rel += text;
  }
  if (rel.empty()) return std::nullopt;
  // The project's own path rules decide, and the path must name this very file.
  auto visible = resolve_visible_path(project_folder, rel);
  if (!visible || !fs::equivalent(*visible, file, ec) || ec) return std::nullopt;
  return AddedAsset{std::move(rel), std::move(*visible)};
}

tl::expected<AddedAsset, ProjectError> add_asset_copy(const fs::path& project_folder, ProjectFolder folder,
                                                      const fs::path& source) {
  if (!source.has_filename()) return tl::unexpected(ProjectError{InvalidInput{"handleId", "Datei ohne Namen"}});
  const std::string name = sanitize_file_name(lossy_utf8(path_text(source.filename())));
  const std::string folder_text(project_folder_text(folder));
  if (auto made = create_dirs_in_root(project_folder, folder_text); !made) {
    return tl::unexpected(from_root_error(made.error()));
  }
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string rel = folder_text + "/" + numbered_name(name, n);
    auto target = join_rel_path(project_folder, rel);
    if (!target) return tl::unexpected(ProjectError{target.error()});
    if (auto inside = ensure_path_in_root(project_folder, *target); !inside) {
      return tl::unexpected(from_root_error(inside.error()));
    }
    auto copied = copy_file_new(*target, NewFileCopy{source});
    if (copied) return AddedAsset{rel, *target, true};
    // Only a taken name goes on to the comparison and the next number; any other failure ends the
    // search.
    if (!is_name_taken(copied.error())) return tl::unexpected(std::move(copied.error()));
    if (holds_same_bytes(*target, source)) return AddedAsset{rel, *target, false};
  }
  return tl::unexpected(ProjectError{InvalidInput{"handleId", "Zu viele gleichnamige Dateien"}});
}

}  // namespace veltro::projects
