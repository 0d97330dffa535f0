/*
 * Undoes a setup from its recorded entries by comparing each target on disk with the recorded
 * hash. A record becomes a path through record_target, file_state sorts it into one of three
 * cases, and the entry's op and backup decide between deleting, restoring and leaving alone.
 * Deleting a file also clears the folders it leaves empty, bounded by the root. At the start,
 * recover.cpp runs remove_unfinished_writes before the rollback, since a leftover temporary file
 * would keep its folder from being pruned.
 */
#include "setup/rollback.hpp"

#include <set>
#include <system_error>
#include <vector>

#include "detect/text_path.hpp"
#include "paths/rel_path.hpp"
#include "util/folder_list.hpp"
#include "util/fs.hpp"
#include "verify/digest.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

// Changed also covers a file that the setup was to replace but never reached: it still holds the
// earlier content, whose hash differs from the recorded one.
enum class FileState : std::uint8_t { Absent, Unchanged, Changed };

// Links and folders count as absent: the setup only ever wrote plain files.
FileState file_state(const fs::path& target, std::string_view sha256) {
  std::error_code ec;
  const auto link = fs::symlink_status(target, ec);
  if (ec || fs::is_symlink(link)) return FileState::Absent;
  const auto status = fs::status(target, ec);
  if (ec || fs::is_directory(status)) return FileState::Absent;
  auto hash = verify_file_sha256_hex(target);
  if (!hash) return FileState::Absent;
  return *hash == sha256 ? FileState::Unchanged : FileState::Changed;
}

// The backup's path is recorded relative to setup_dir. None means that the entry has no backup,
// that the path is unsafe, or that a link or folder stands there.
std::optional<fs::path> usable_backup(const fs::path& setup_dir, const ManifestEntry& entry) {
  if (!entry.backup) return std::nullopt;
  auto path = join_rel_path(setup_dir, entry.backup->rel);
  if (!path) return std::nullopt;
  std::error_code ec;
  const auto link = fs::symlink_status(*path, ec);
  if (ec || fs::is_symlink(link)) return std::nullopt;
  const auto status = fs::status(*path, ec);
  if (ec || fs::is_directory(status)) return std::nullopt;
  return *path;
}

bool claimed_by_other(const std::optional<ClaimedPaths>& claimed, const fs::path& target) {
  return claimed && claimed->contains(target);
}

// A file that was already gone or could not be deleted is not counted, and its folders are left
// alone.
void delete_and_prune(const fs::path& target, const fs::path& root, RollbackReport& report) {
  std::error_code ec;
  if (fs::remove(target, ec) && !ec) {
    ++report.removed;
    prune_empty_dirs(target, root);
  }
}

// Compares whole path components, so /a/bc is not inside /a/b, which a text prefix test would
// accept. A path equal to the root counts as inside, so callers test for the root themselves.
bool inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

void remove_unfinished_writes(const SetupRoots& roots, const std::vector<ManifestEntry>& entries) {
  std::set<fs::path> folders;
  for (const ManifestEntry& entry : entries) {
    if (auto target = record_target(roots, entry.root, entry.rel)) folders.insert(target->parent_path());
  }
  for (const fs::path& folder : folders) {
    auto entries = list_folder(folder);
    if (!entries) continue;
    for (const fs::path& path : *entries) {
      if (!path.filename().string().starts_with(kTempFilePrefix)) continue;
      std::error_code ec;
      if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
    }
  }
}

std::optional<fs::path> record_target(const SetupRoots& roots, RootKind root, std::string_view rel) {
  auto folder = roots.find(root);
  if (folder == roots.end()) return std::nullopt;
  auto joined = join_rel_path(fs_path_from_text(folder->second), rel);
  if (!joined) return std::nullopt;
  return *joined;
}

void prune_empty_dirs(const fs::path& removed_file, const fs::path& root) {
  fs::path current = removed_file;
  while (true) {
    if (!current.has_relative_path() || current.parent_path() == current) return;
    const fs::path parent = current.parent_path();
    if (parent.empty() || parent == root || parent.lexically_normal() == root.lexically_normal()) return;
    if (!inside(parent, root)) return;
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    if (!ec) {
      std::vector<fs::path> names;
      // Two names are enough to know that the folder holds more than a lone ".uuid".
      for (; it != fs::directory_iterator() && names.size() < 2; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename());
      }
      if (names.size() == 1 && names[0] == ".uuid") fs::remove(parent / ".uuid", ec);
    }
    // fs::remove deletes a folder only when it is empty, so this is the emptiness test as well;
    // the first folder that stays ends the climb.
    if (!fs::remove(parent, ec) || ec) return;
    current = parent;
  }
}

RollbackReport rollback_setup_entries(const fs::path& setup_dir, FontRegistry& fonts, const SetupRoots& roots,
                                      const std::vector<ManifestEntry>& entries,
                                      const std::vector<FontEntry>& font_entries,
                                      const std::optional<ClaimedPaths>& claimed) {
  RollbackReport report;
  // Fonts first: a font is unregistered before its file goes.
  for (auto it = font_entries.rbegin(); it != font_entries.rend(); ++it) {
    auto target = record_target(roots, it->root, it->rel);
    if (!target || claimed_by_other(claimed, *target)) continue;
    if (fonts.unregister_user_font(*target, it->registry_name)) ++report.fonts_removed;
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const ManifestEntry& entry = *it;
    auto target = record_target(roots, entry.root, entry.rel);
    if (!target || claimed_by_other(claimed, *target)) continue;
    // at() cannot throw here, because record_target has just found this root in the map.
    const fs::path root = fs_path_from_text(roots.at(entry.root));
    const FileState state = file_state(*target, entry.sha256);
    // Another try after a failed rollback relies on this too: a file already put back normally no
    // longer has the setup's hash, so it is left as it is.
    if (state == FileState::Changed) {
      report.kept.push_back(*target);
      continue;
    }
    const bool made_new = entry.op == EntryOp::Create || entry.op == EntryOp::KeepBoth;
    if (made_new) {
      if (state == FileState::Unchanged) {
        delete_and_prune(*target, root, report);
      } else if (state == FileState::Absent) {
        // Stopped before the file was in place: the folders made for it go,
        // also when the stop came between two of them.
        fs::path missing = *target;
        std::error_code ec;
        // Climbs to the topmost missing folder, because prune_empty_dirs stops at a parent it
        // cannot remove. With root /r, target /r/a/b/f and only /r/a present, `missing` ends as
        // /r/a/b and pruning starts at /r/a.
        while (inside(missing.parent_path(), root) && missing.parent_path() != root &&
               !fs::exists(fs::symlink_status(missing.parent_path(), ec)))
          missing = missing.parent_path();
        prune_empty_dirs(missing, root);
      }
      continue;
    }
    if (auto backup = usable_backup(setup_dir, entry)) {
      auto bytes = read_file(*backup);
      if (!bytes) {
        report.failed.push_back(UnrestoredBackup{*target, io_error_read(*backup, bytes.error())});
      } else if (auto written = write_atomic(*target, *bytes); !written) {
        report.failed.push_back(UnrestoredBackup{*target, std::move(written.error())});
      } else {
        ++report.restored;
      }
    } else if (state == FileState::Unchanged) {
      // Without a usable backup, a file that still holds the setup's content is deleted like a
      // created one.
      delete_and_prune(*target, root, report);
    }
  }
  fonts.broadcast_font_change();
  return report;
}

}  // namespace veltro
