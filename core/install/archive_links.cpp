#include "install/archive_links.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "paths/rel_path.hpp"
#include "util/folder_list.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

bool is_below(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty element a trailing separator leaves
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

tl::expected<void, ArchiveError> check_extracted_links(const ExtractContext& ctx, FolderOpener& opener) {
  FsProbe& probe = real_fs_probe();
  auto canonical_root = probe.canonicalize(ctx.root);
  if (!canonical_root) {
    return tl::unexpected(ArchiveError{IoError{IoOp::Metadata, ctx.root, canonical_root.error()}});
  }

  // Folder by folder, one open at a time. An entry that cannot be read is
  // passed over; a folder that cannot be listed, or whose listing breaks off,
  // fails the check, since a check that could not look everywhere must not pass.
  std::vector<fs::path> folders{ctx.root};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    auto entries = list_folder(folder, opener);
    if (!entries) return tl::unexpected(ArchiveError{IoError{IoOp::Read, folder, std::move(entries.error().error)}});
    for (const fs::path& path : *entries) {
      auto attributes = probe.symlink_attributes(path);
      if (!attributes) continue;
      if (attributes->is_link()) {
        // A dangling link leads nowhere and is left alone.
        auto target = probe.canonicalize(path);
        if (!target || is_below(*target, *canonical_root)) continue;
        fs::path shown = path.lexically_relative(ctx.root);
        if (shown.empty()) shown = path;
        return tl::unexpected(
            ArchiveError{ArchiveError::UnsafeEntry{path_text(shown), UnsafeEntryReason::SymlinkEscape}});
      }
      if (attributes->is_dir()) folders.push_back(path);
    }
  }
  return {};
}

}  // namespace veltro
