#pragma once

// The rules every metadata edit must pass, the normalisation of tag lists,
// the entry refreshed from its sidecar on disk as the base of an edit, and
// saving an edited meta to the sidecar and the open library.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/model.hpp"
#include "library/state.hpp"

namespace veltro::library {

inline constexpr std::uint64_t kLargestHashedOnSave = 256ull * 1024 * 1024;

// A field that can also be cleared: absent keeps it, Clear empties it.
struct Clear {
  bool operator==(const Clear&) const = default;
};
using Clearable = std::optional<std::variant<Clear, std::string>>;

// One optional value per editable field; null is read as absent everywhere
// except for collection and printProfileId, where it clears. Tags are either
// replaced as a whole list or changed by the tags removed and added, so that
// a tag another installation saved meanwhile stays.
struct MetaPatch {
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> tags;
  std::vector<std::string> remove_tags;
  std::vector<std::string> add_tags;
  Clearable collection;
  std::optional<std::string> author;
  std::optional<MetaStatus> status;
  std::optional<std::string> notes;
  std::optional<std::vector<std::string>> colors;
  Clearable print_profile_id;
  std::optional<std::vector<std::string>> garment_color_ids;
};

// Trimmed, empty ones dropped, case-insensitive duplicates dropped (the
// first stays). InvalidInput "tags" for a tag over 40 characters or more
// than 50 tags.
tl::expected<std::vector<std::string>, LibraryError> normalize_tags(const std::vector<std::string>& tags);

// `tags` without the removed ones (compared trimmed and lower-cased), the
// added ones appended, the whole list normalised.
tl::expected<std::vector<std::string>, LibraryError> edited_tags(const std::vector<std::string>& tags,
                                                                 const std::vector<std::string>& remove,
                                                                 const std::vector<std::string>& add);

// Applies the patch rule by rule; the first violation is InvalidInput with
// the field and its German reason, and fields before it may already have
// changed, so callers patch a copy. `file` names the valid collections.
tl::expected<void, LibraryError> apply_meta_patch(const std::optional<LibraryFile>& file, SidecarMeta& meta,
                                                  const MetaPatch& patch);

// The entry as its sidecar on disk says now (read_sidecar_for_edit), put
// into the library: the base of every edit, so a field the edit leaves alone
// is never written back from the copy this library read earlier. Without a
// sidecar on disk the entry stays as it is. The caller holds the write lock.
tl::expected<const IndexEntry*, LibraryError> refresh_entry_from_sidecar(Library& library, std::string_view entry_id);

// Writes the entry's sidecar with `meta` and replaces the entry in the
// library. A file without sidecar of at most 256 MiB is hashed first. The
// caller holds the library's write lock.
tl::expected<void, LibraryError> save_entry_meta(Library& library, std::string_view entry_id, SidecarMeta meta);

}  // namespace veltro::library
