#include "projects/asset.hpp"

#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "projects/new_file.hpp"
#include "util/text.hpp"

namespace veltro::projects {

namespace fs = std::filesystem;

namespace {

ProjectError from_root_error(const RootPathError& error) {
  return std::visit([](const auto& inner) { return ProjectError{inner}; }, error.v);
}

}  // namespace

std::string numbered_name(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  const auto dot = name.rfind('.');
  const bool split = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = split ? name.substr(0, dot) : name;
  const std::string_view ext = split ? name.substr(dot) : std::string_view();
  return std::string(stem) + "-" + std::to_string(n) + std::string(ext);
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
    if (copied) return AddedAsset{rel, *target};
    if (!is_name_taken(copied.error())) return tl::unexpected(std::move(copied.error()));
  }
  return tl::unexpected(ProjectError{InvalidInput{"handleId", "Zu viele gleichnamige Dateien"}});
}

}  // namespace veltro::projects
