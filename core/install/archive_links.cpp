#include "install/archive_links.hpp"

#include <algorithm>
#include <system_error>

#include "paths/rel_path.hpp"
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

tl::expected<void, ArchiveError> check_extracted_links(const ExtractContext& ctx) {
  FsProbe& probe = real_fs_probe();
  auto canonical_root = probe.canonicalize(ctx.root);
  if (!canonical_root) {
    return tl::unexpected(ArchiveError{IoError{IoOp::Metadata, ctx.root, canonical_root.error()}});
  }

  std::error_code ec;
  fs::recursive_directory_iterator walk(ctx.root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    std::error_code type_ec;
    if (!walk->is_symlink(type_ec)) continue;
    // A dangling link leads nowhere and is left alone.
    auto target = probe.canonicalize(walk->path());
    if (!target || is_below(*target, *canonical_root)) continue;
    fs::path shown = walk->path().lexically_relative(ctx.root);
    if (shown.empty()) shown = walk->path();
    return tl::unexpected(ArchiveError{ArchiveError::UnsafeEntry{path_text(shown), UnsafeEntryReason::SymlinkEscape}});
  }
  return {};
}

}  // namespace veltro
