/*
 * Checks metadata edits, applies them and carries the result to disk and into the open library. An
 * edit starts from refresh_entry_from_sidecar, has apply_meta_patch change a copy of that entry's
 * metadata and ends in save_entry_meta. The write lock should be held across all three, so that
 * the base cannot change before it is saved. Text limits count code points, not bytes, so umlauts
 * do not shorten what a user may enter.
 */
#include "library/meta_rules.hpp"

#include <algorithm>

#include "library/classify.hpp"
#include "library/entry_view.hpp"
#include "library/sidecar.hpp"
#include "paths/rel_path.hpp"
#include "util/hash.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace {

constexpr std::size_t kTitleMax = 200;
constexpr std::size_t kAuthorMax = 80;
constexpr std::size_t kNotesMax = 5000;
constexpr std::size_t kTagMax = 40;
constexpr std::size_t kTagsMax = 50;
constexpr std::size_t kColorsMax = 20;
constexpr std::size_t kGarmentColorsMax = 20;

// Code points of a UTF-8 text (every byte that starts no continuation counts).
std::size_t code_points(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx. "ä" is C3 A4: C3 masked with C0 gives C0 and
  // counts, A4 gives 80 and does not, so the text has length 1.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

tl::unexpected<LibraryError> invalid(std::string field, std::string reason) {
  return tl::unexpected(LibraryError{InvalidInput{std::move(field), std::move(reason)}});
}

// Four characters are # and three hex digits, seven are # and six. The size is tested first, so
// front() is not called on an empty text.
bool is_color(std::string_view text) {
  if ((text.size() != 4 && text.size() != 7) || text.front() != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return hex_value(c) >= 0; });
}

// Three cases: an absent value keeps the target, Clear empties it, and a text replaces it.
void apply_clearable(std::optional<std::string>& target, const Clearable& value) {
  if (!value) return;
  if (std::holds_alternative<Clear>(*value)) {
    target.reset();
  } else {
    target = std::get<std::string>(*value);
  }
}

}  // namespace

// Duplicates are compared in lower case but the first spelling is kept: " Logo ", "logo" and ""
// become just "Logo".
tl::expected<std::vector<std::string>, LibraryError> normalize_tags(const std::vector<std::string>& tags) {
  std::vector<std::string> kept;
  std::vector<std::string> lowered;
  for (const auto& tag : tags) {
    const std::string trimmed(trim_unicode_space(tag));
    if (trimmed.empty()) continue;
    if (code_points(trimmed) > kTagMax) return invalid("tags", "Stichwort `" + trimmed + "` ist länger als 40 Zeichen");
    std::string lower = lower_name(trimmed);
    if (std::find(lowered.begin(), lowered.end(), lower) != lowered.end()) continue;
    lowered.push_back(std::move(lower));
    kept.push_back(trimmed);
  }
  // The limit applies to what is left, so 60 given tags with 15 duplicates pass as 45.
  if (kept.size() > kTagsMax) return invalid("tags", "Höchstens 50 Stichworte je Datei");
  return kept;
}

// Removal comes before adding, so a tag in both lists stays and moves to the end: {A, B} without
// "a" and with "a" gives {B, a}.
tl::expected<std::vector<std::string>, LibraryError> edited_tags(const std::vector<std::string>& tags,
                                                                 const std::vector<std::string>& remove,
                                                                 const std::vector<std::string>& add) {
  std::vector<std::string> removed;
  for (const auto& tag : remove) removed.push_back(lower_name(trim_unicode_space(tag)));
  std::vector<std::string> kept;
  for (const auto& tag : tags) {
    if (std::find(removed.begin(), removed.end(), lower_name(tag)) == removed.end()) kept.push_back(tag);
  }
  kept.insert(kept.end(), add.begin(), add.end());
  return normalize_tags(kept);
}

tl::expected<void, LibraryError> apply_meta_patch(const std::optional<LibraryFile>& file, SidecarMeta& meta,
                                                  const MetaPatch& patch) {
  if (patch.title) {
    const std::string trimmed(trim_unicode_space(*patch.title));
    if (trimmed.empty() || code_points(trimmed) > kTitleMax) {
      return invalid("title", "Der Titel darf nicht leer und höchstens 200 Zeichen lang sein");
    }
    meta.title = trimmed;
  }
  if (patch.tags || !patch.remove_tags.empty() || !patch.add_tags.empty()) {
    // Tags already stored are normalised along with the new ones and count towards the limit: with
    // 50 stored, one more new tag fails unless another is removed. meta.tags is replaced only on
    // success.
    auto tags = edited_tags(patch.tags ? *patch.tags : meta.tags, patch.remove_tags, patch.add_tags);
    if (!tags) return tl::unexpected(std::move(tags.error()));
    meta.tags = std::move(*tags);
  }
  // Only a new id is looked up; clearing needs no library file, while without one no id counts as
  // known.
  if (patch.collection && std::holds_alternative<std::string>(*patch.collection)) {
    const auto& id = std::get<std::string>(*patch.collection);
    const bool known = file && std::any_of(file->collections.begin(), file->collections.end(),
                                           [&](const Collection& c) { return c.id == id; });
    if (!known) return invalid("collection", "Kollektion `" + id + "` gibt es nicht");
  }
  apply_clearable(meta.collection, patch.collection);
  if (patch.author) {
    if (code_points(*patch.author) > kAuthorMax) return invalid("author", "Höchstens 80 Zeichen");
    meta.author = std::string(trim_unicode_space(*patch.author));
  }
  if (patch.status) meta.status = *patch.status;
  if (patch.notes) {
    if (code_points(*patch.notes) > kNotesMax) return invalid("notes", "Höchstens 5000 Zeichen");
    // Notes are kept exactly as entered, including spaces and line breaks at either end.
    meta.notes = *patch.notes;
  }
  if (patch.colors) {
    // All colours are checked before the old list is cleared, so a refused list leaves the stored
    // one whole.
    if (patch.colors->size() > kColorsMax || !std::all_of(patch.colors->begin(), patch.colors->end(), is_color)) {
      return invalid("colors", "Höchstens 20 Farben im Format #rrggbb");
    }
    meta.colors.clear();
    for (const auto& c : *patch.colors) meta.colors.push_back(ascii_lower(c));
  }
  apply_clearable(meta.print_profile_id, patch.print_profile_id);
  if (patch.garment_color_ids) {
    if (patch.garment_color_ids->size() > kGarmentColorsMax) return invalid("garmentColorIds", "Höchstens 20 Textilfarben");
    meta.garment_color_ids = *patch.garment_color_ids;
  }
  return {};
}

// Fails when the id is unknown or the sidecar cannot be read, leaving the library unchanged. The
// returned pointer belongs to the library's entries and should not be kept across a later
// replacement.
tl::expected<const IndexEntry*, LibraryError> refresh_entry_from_sidecar(Library& library, std::string_view entry_id) {
  auto found = find_library_entry(library.entries, entry_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  auto sidecar = read_sidecar_for_edit(library.root, (*found)->rel_path);
  if (!sidecar) return tl::unexpected(std::move(sidecar.error()));
  if (!*sidecar) return *found;
  IndexEntry updated = **found;
  updated.meta = std::move((*sidecar)->meta);
  updated.content_sha256 = std::move((*sidecar)->content_sha256);
  updated.sidecar_missing = false;
  // The changes are made on a copy and compared, so an unchanged sidecar causes no replacement.
  if (updated != **found) replace_entry(library, std::move(updated));
  // Looked up again because the pointer found at the start may no longer be valid once the entry
  // has been replaced.
  return find_library_entry(library.entries, entry_id);
}

// The disk comes first: if the sidecar cannot be written, the entry in memory keeps its old
// metadata and the two do not drift apart.
tl::expected<void, LibraryError> save_entry_meta(Library& library, std::string_view entry_id, SidecarMeta meta) {
  auto found = find_library_entry(library.entries, entry_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  const IndexEntry& entry = **found;
  auto file = join_rel_path(library.root, entry.rel_path);
  if (!file) return tl::unexpected(LibraryError{file.error()});
  std::optional<std::string> hash = entry.content_sha256;
  // An entry that has a sidecar keeps its known hash, so repeated edits do not read the whole file
  // again. A file that cannot be hashed is still saved, just without a hash.
  if (entry.sidecar_missing && entry.size <= kLargestHashedOnSave) {
    auto computed = sha256_file_hex(*file);
    hash = computed ? std::optional<std::string>(std::move(*computed)) : std::nullopt;
  }
  auto written = write_sidecar(library.root, entry.rel_path, sidecar_file_from_meta(entry.id, meta, hash));
  if (!written) return tl::unexpected(std::move(written.error()));
  // Copied before the replacement, since `entry` refers into the library and must not be used
  // after it.
  IndexEntry updated = entry;
  updated.meta = std::move(meta);
  updated.sidecar_missing = false;
  updated.content_sha256 = std::move(hash);
  replace_entry(library, std::move(updated));
  return {};
}

}  // namespace veltro::library
