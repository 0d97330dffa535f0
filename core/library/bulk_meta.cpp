/*
 * Applies one tag and collection edit to a list of entries, one after another: refresh from the
 * sidecar, change a copy of the metadata, compare, and save only if it differs.
 */
#include "library/bulk_meta.hpp"

#include "util/time.hpp"

namespace veltro::library {

tl::expected<std::uint32_t, LibraryError> bulk_edit_meta(Library& library, const BulkMetaEdit& edit) {
  if (edit.entry_ids.size() > kMaxBulkEntries) {
    return tl::unexpected(LibraryError{InvalidInput{"entryIds", "Höchstens 5000 Dateien auf einmal"}});
  }
  // Only the collection is set, so the patch carries no other edits; tags go through edited_tags
  // instead.
  MetaPatch collection_only;
  collection_only.collection = edit.collection;

  std::uint32_t changed = 0;
  for (const auto& id : edit.entry_ids) {
    auto found = refresh_entry_from_sidecar(library, id);
    if (!found) return tl::unexpected(std::move(found.error()));
    const SidecarMeta before = (*found)->meta;
    SidecarMeta meta = before;
    auto tags = edited_tags(meta.tags, edit.remove_tags, edit.add_tags);
    if (!tags) return tl::unexpected(std::move(tags.error()));
    meta.tags = std::move(*tags);
    if (auto patched = apply_meta_patch(library.file, meta, collection_only); !patched) {
      return tl::unexpected(std::move(patched.error()));
    }
    if (meta == before) continue;
    // Stamped after the comparison; a new time set earlier would make every entry count as
    // changed.
    meta.updated_at = now_rfc3339();
    if (auto saved = save_entry_meta(library, id, std::move(meta)); !saved) return tl::unexpected(std::move(saved.error()));
    ++changed;
  }
  return changed;
}

}  // namespace veltro::library
