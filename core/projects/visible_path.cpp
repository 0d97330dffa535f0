#include "projects/visible_path.hpp"

#include <system_error>

#include "paths/rel_path.hpp"

namespace veltro::projects {

namespace fs = std::filesystem;

tl::expected<fs::path, ProjectError> resolve_visible_path(const fs::path& root, std::string_view rel) {
  auto joined = join_rel_path(root, rel);
  if (!joined) return tl::unexpected(ProjectError{joined.error()});
  std::string slashed(rel);
  for (auto& c : slashed) {
    if (c == '\\') c = '/';
  }
  const std::string_view first = std::string_view(slashed).substr(0, slashed.find('/'));
  if (first.size() >= 2 && first.front() == '.') {
    return tl::unexpected(ProjectError{InvalidInput{"relPath", "Versteckte Ordner sind nicht erreichbar"}});
  }
  auto resolved = resolve_in_root(root, *joined);
  if (!resolved) {
    return tl::unexpected(std::visit([](const auto& inner) { return ProjectError{inner}; }, resolved.error().v));
  }
  std::error_code ec;
  if (!fs::is_regular_file(*resolved, ec) || ec) {
    return tl::unexpected(ProjectError{ProjectError::NotFound{std::string(rel)}});
  }
  return *resolved;
}

}  // namespace veltro::projects
