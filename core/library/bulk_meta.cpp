#include "library/bulk_meta.hpp"

#include <algorithm>

#include "library/classify.hpp"
#include "library/entry_view.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace veltro::library {

tl::expected<std::uint32_t, LibraryError> bulk_edit_meta(Library& library, const BulkMetaEdit& edit) {
  if (edit.entry_ids.size() > kMaxBulkEntries) {
    return tl::unexpected(LibraryError{InvalidInput{"entryIds", "Höchstens 5000 Dateien auf einmal"}});
  }
  std::vector<std::string> removed;
  for (const auto& tag : edit.remove_tags) removed.push_back(lower_name(trim_unicode_space(tag)));
  MetaPatch collection_only;
  collection_only.collection = edit.collection;

  std::uint32_t changed = 0;
  for (const auto& id : edit.entry_ids) {
    auto found = find_library_entry(library.entries, id);
    if (!found) return tl::unexpected(std::move(found.error()));
    const SidecarMeta before = (*found)->meta;
    SidecarMeta meta = before;
    std::vector<std::string> tags;
    for (const auto& tag : meta.tags) {
      const std::string lower = lower_name(tag);
      if (std::find(removed.begin(), removed.end(), lower) == removed.end()) tags.push_back(tag);
    }
    tags.insert(tags.end(), edit.add_tags.begin(), edit.add_tags.end());
    auto normalized = normalize_tags(tags);
    if (!normalized) return tl::unexpected(std::move(normalized.error()));
    meta.tags = std::move(*normalized);
    if (auto patched = apply_meta_patch(library.file, meta, collection_only); !patched) {
      return tl::unexpected(std::move(patched.error()));
    }
    if (meta == before) continue;
    meta.updated_at = now_rfc3339();
    if (auto saved = save_entry_meta(library, id, std::move(meta)); !saved) return tl::unexpected(std::move(saved.error()));
    ++changed;
  }
  return changed;
}

}  // namespace veltro::library
