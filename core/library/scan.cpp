#include "library/scan.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <unordered_set>

#include "json/reader.hpp"
#include "library/classify.hpp"
#include "library/conflict_copy.hpp"
#include "library/library_file.hpp"
#include "library/sidecar.hpp"
#include "library/walk.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/image.hpp"
#include "util/time.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

bool reads_image_size(const std::optional<std::string>& ext) {
  if (!ext) return false;
  for (std::string_view e : {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "webp"}) {
    if (*ext == e) return true;
  }
  return false;
}

std::size_t count_slashes(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '/';
  return n;
}

std::optional<std::string> read_project_id(const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return std::nullopt;
  std::optional<std::string> id;
  auto read = json::read_document(*bytes, [&](json::Reader& reader) -> json::ReadResult<void> {
    json::Fields fields({"id"});
    auto members = json::read_members(reader, "struct Project", fields, [&](std::size_t) -> json::ReadResult<void> {
      auto text = reader.read_string();
      if (!text) return json::read_fail(text.error());
      id = std::move(*text);
      return {};
    });
    if (!members) return members;
    return fields.require_all(reader);
  });
  if (!read) return std::nullopt;
  return id;
}

// The project of a path Projekte/p/rest, looked up once per folder p.
class ProjectIds {
 public:
  explicit ProjectIds(const fs::path& root) : root_(root) {}

  std::optional<std::string> of(std::string_view rel_path) {
    if (!rel_path.starts_with(kProjectsFolder) || rel_path.size() <= kProjectsFolder.size() ||
        rel_path[kProjectsFolder.size()] != '/') {
      return std::nullopt;
    }
    const auto rest = rel_path.substr(kProjectsFolder.size() + 1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string folder(rest.substr(0, slash));
    auto found = ids_.find(folder);
    if (found == ids_.end()) {
      found = ids_.emplace(folder, read_project_id(root_ / kProjectsFolder / fs::path(folder) / kProjectFile)).first;
    }
    return found->second;
  }

 private:
  fs::path root_;
  std::map<std::string, std::optional<std::string>> ids_;
};

std::string id_for_path(std::string_view rel_path) { return "f-" + short_hash(rel_path); }

bool is_plain_folder(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && fs::is_directory(status);
}

struct Orphan {
  std::string rel_path;
  SidecarFile sidecar;
};

// Sidecars whose file is gone, keyed by the content hash they record. A
// linked .veltro or meta folder yields none: its sidecars are not ours.
std::unordered_map<std::string, Orphan> collect_orphans(const fs::path& root,
                                                        const std::unordered_set<std::string>& loaded) {
  std::unordered_map<std::string, Orphan> orphans;
  const auto folder = sidecar_folder(root);
  if (!is_plain_folder(root / kAppFolder) || !is_plain_folder(folder)) return orphans;
  walk_folder(folder, WalkOptions{}, [&](const WalkEntry& entry) {
    if (entry.is_dir || entry.is_link) return true;
    if (!entry.rel_path.ends_with(".json") || entry.rel_path.size() <= 5) return true;
    // The extension must be exactly "json", so the name needs a stem too.
    const auto name = entry.name;
    if (name.size() <= 5 || name.rfind('.') == 0) return true;
    const std::string rel = entry.rel_path.substr(0, entry.rel_path.size() - 5);
    if (loaded.contains(rel)) return true;
    auto target = join_rel_path(root, rel);
    if (!target) return true;
    std::error_code ec;
    if (fs::symlink_status(*target, ec).type() != fs::file_type::not_found) return true;
    auto read = read_sidecar(entry.path);
    if (!read || !*read || !(*read)->content_sha256) return true;
    // Re-attaching a newer sidecar would write it back in our older format.
    if ((*read)->format_version > kFormatVersion) return true;
    std::string hash = *(*read)->content_sha256;
    orphans.insert_or_assign(std::move(hash), Orphan{rel, std::move(**read)});
    return true;
  });
  return orphans;
}

}  // namespace

tl::expected<ScanResult, LibraryError> scan_library(const fs::path& root, const PreviousEntries& previous,
                                                    const ScanProgress& progress, const CancellationToken& cancel) {
  {
    std::error_code ec;
    const auto status = fs::status(root, ec);
    if (ec || !fs::is_directory(status)) {
      return tl::unexpected(LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
    }
    fs::directory_iterator probe(root, ec);
    if (ec) return tl::unexpected(LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
  }
  auto clock = Clock::now();
  std::uint32_t scanned = 0;
  std::uint32_t project_count = 0;
  std::vector<IndexEntry> entries;
  std::unordered_set<std::string> loaded;
  ProjectIds projects(root);
  SidecarFolders sidecar_folders(root);
  bool cancelled = false;

  WalkOptions options;
  options.skip_hidden_folders = true;
  walk_folder(root, options, [&](const WalkEntry& item) {
    if (cancel.is_cancelled()) {
      cancelled = true;
      return false;
    }
    if (item.is_dir || item.is_link) return true;
    const std::string& rel = item.rel_path;
    if (item.name == kProjectFile && count_slashes(rel) == 2 && rel.starts_with("Projekte/")) {
      ++project_count;
      return true;
    }
    if (is_ignored_name(item.name)) return true;
    ++scanned;
    auto stat = stat_no_follow(item.path);
    if (!stat) return true;

    IndexEntry entry;
    entry.rel_path = rel;
    entry.size = stat->size;
    entry.modified_ms = stat->modified_ms;
    const auto ext = lower_extension(item.name);
    entry.kind = kind_from_extension(ext ? *ext : std::string());
    const auto prev = previous.find(rel);
    const IndexEntry* unchanged = prev != previous.end() && prev->second.size == entry.size &&
                                          prev->second.modified_ms == entry.modified_ms
                                      ? &prev->second
                                      : nullptr;
    if (unchanged) {
      entry.width_px = unchanged->width_px;
      entry.height_px = unchanged->height_px;
    } else if (reads_image_size(ext)) {
      if (auto size = image_dimensions(item.path)) {
        entry.width_px = size->width;
        entry.height_px = size->height;
      }
    }
    if (auto sidecar = load_sidecar(root, rel, &sidecar_folders)) {
      entry.id = std::move(sidecar->id);
      entry.meta = std::move(sidecar->meta);
      entry.content_sha256 = std::move(sidecar->content_sha256);
      entry.sidecar_missing = false;
      loaded.insert(rel);
    } else {
      if (unchanged) {
        entry.id = unchanged->id;
        entry.content_sha256 = unchanged->content_sha256;
      } else {
        entry.id = id_for_path(rel);
      }
      entry.meta = default_sidecar_meta(rel, format_ms_rfc3339(entry.modified_ms));
      entry.sidecar_missing = true;
    }
    entry.project_id = projects.of(rel);
    entry.conflict = detect_conflict_copy(rel);
    entries.push_back(std::move(entry));

    const auto now = Clock::now();
    if (now > clock && now - clock >= kProgressInterval) {
      if (progress) progress(scanned, static_cast<std::uint32_t>(entries.size()));
      clock = now;
    }
    return true;
  });
  if (cancelled) return tl::unexpected(LibraryError{Cancelled{}});

  auto orphans = collect_orphans(root, loaded);
  if (!orphans.empty()) {
    std::size_t budget = kHashBudget;
    for (auto& entry : entries) {
      if (budget == 0 || orphans.empty()) break;
      if (!entry.sidecar_missing || entry.size > kLargestHashedFile) continue;
      --budget;
      if (cancel.is_cancelled()) return tl::unexpected(LibraryError{Cancelled{}});
      auto file = join_rel_path(root, entry.rel_path);
      if (!file) continue;
      auto hash = sha256_file_hex(*file);
      if (!hash) continue;
      auto found = orphans.find(*hash);
      if (found == orphans.end()) continue;
      Orphan orphan = std::move(found->second);
      orphans.erase(found);
      SidecarFile moved = orphan.sidecar;
      moved.meta.updated_at = now_rfc3339();
      if (!write_sidecar(root, entry.rel_path, moved)) continue;
      const auto old_path = sidecar_path(root, orphan.rel_path);
      // Never delete through a link, even one planted after the walk.
      if (ensure_no_links(root, old_path)) {
        std::error_code ec;
        fs::remove(old_path, ec);
      }
      entry.id = moved.id;
      entry.meta = std::move(moved.meta);
      entry.content_sha256 = std::move(moved.content_sha256);
      entry.sidecar_missing = false;
    }
  }

  std::unordered_set<std::string> ids;
  for (auto& entry : entries) {
    if (!ids.insert(entry.id).second) {
      entry.id = id_for_path(entry.rel_path);
      entry.sidecar_missing = true;
      ids.insert(entry.id);
    }
  }

  std::sort(entries.begin(), entries.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return a.rel_path < b.rel_path; });
  if (progress) progress(scanned, static_cast<std::uint32_t>(entries.size()));
  return ScanResult{std::move(entries), now_rfc3339(), project_count};
}

}  // namespace veltro::library
