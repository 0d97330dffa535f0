/*
 * Copies index entries into one text buffer, one record array and a hash table with linear
 * probing, and digests an entry into 64 bits. An insert finds the path's slot, appends the texts
 * and the record, then fills the slot; a lookup goes from path to hash to slot to record index,
 * and the entry is put together again from the record and its stretch of text. Nothing is removed
 * singly, so probing needs no deletion marks and a record's index stays the same while more are
 * added.
 */
#include "library/previous_entry.hpp"

#include <functional>

namespace veltro::library {

namespace {

// Every value goes in with its length or presence, so that {"a b"} and
// {"a", "b"} or an absent and an empty text differ.
class Digest {
 public:
  // The running state goes into every step, so the digest depends on the order of the values and
  // not just on which ones were added.
  void add(std::uint64_t value) {
    state_ = mix(state_ ^ (value + 0x9e3779b97f4a7c15ull + (state_ << 6) + (state_ >> 2)));
  }
  void add(std::string_view text) {
    add(static_cast<std::uint64_t>(text.size()));
    // std::hash is only promised to give the same result within one run of the program, so digests
    // of different runs must not be compared.
    add(static_cast<std::uint64_t>(std::hash<std::string_view>{}(text)));
  }
  void add(const std::optional<std::string>& text) {
    add(static_cast<std::uint64_t>(text.has_value()));
    if (text) add(std::string_view(*text));
  }
  // An absent width adds a single 0, while a width of 0 adds 1 and then 0.
  void add(const std::optional<std::uint32_t>& value) {
    add(static_cast<std::uint64_t>(value.has_value()));
    if (value) add(static_cast<std::uint64_t>(*value));
  }
  void add(const std::vector<std::string>& texts) {
    add(static_cast<std::uint64_t>(texts.size()));
    for (const auto& text : texts) add(std::string_view(text));
  }
  std::uint64_t value() const { return state_; }

 private:
  // The shifts with xor and the odd multipliers can each be undone modulo 2^64, so two different
  // inputs never come out equal here.
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::uint64_t state_ = 0x6a09e667f3bcc908ull;
};

}  // namespace

#if defined(__GLIBCXX__) && defined(__x86_64__)
// A new field of an entry must go into the fingerprint, or a rescan would
// keep an entry whose new field changed.
static_assert(sizeof(IndexEntry) == 568 && sizeof(SidecarMeta) == 320, "extend entry_fingerprint");
#endif

std::uint64_t entry_fingerprint(const IndexEntry& entry) {
  Digest digest;
  digest.add(std::string_view(entry.id));
  digest.add(static_cast<std::uint64_t>(entry.kind));
  digest.add(std::string_view(entry.rel_path));
  digest.add(entry.size);
  digest.add(static_cast<std::uint64_t>(entry.modified_ms));
  digest.add(entry.width_px);
  digest.add(entry.height_px);
  digest.add(entry.project_id);
  const SidecarMeta& meta = entry.meta;
  digest.add(std::string_view(meta.title));
  digest.add(meta.tags);
  digest.add(meta.collection);
  digest.add(std::string_view(meta.author));
  digest.add(static_cast<std::uint64_t>(meta.status));
  digest.add(std::string_view(meta.notes));
  digest.add(meta.colors);
  digest.add(meta.print_profile_id);
  digest.add(meta.garment_color_ids);
  digest.add(std::string_view(meta.created_at));
  digest.add(std::string_view(meta.updated_at));
  digest.add(static_cast<std::uint64_t>(entry.sidecar_missing));
  digest.add(static_cast<std::uint64_t>(entry.conflict.has_value()));
  if (entry.conflict) digest.add(entry.conflict->original_rel_path);
  digest.add(entry.content_sha256);
  digest.add(static_cast<std::uint64_t>(entry.picture.has_value()));
  if (entry.picture) {
    // Moved up by one to leave 0 for none: a missing color mode adds 0, the enum's value 0 adds 1.
    digest.add(entry.picture->color_mode ? static_cast<std::uint64_t>(*entry.picture->color_mode) + 1 : 0);
    digest.add(entry.picture->problem ? static_cast<std::uint64_t>(*entry.picture->problem) + 1 : 0);
  }
  return digest.value();
}

std::string_view PreviousEntries::path_of(const Record& record) const {
  return std::string_view(text_).substr(record.at, record.path_length);
}

std::uint32_t PreviousEntries::hash_of(std::string_view rel_path) {
  const std::size_t hash = std::hash<std::string_view>{}(rel_path);
  // Folds the upper half into the lower one so that all bits of a 64-bit hash count. The cast to
  // 64 bits keeps the shift by 32 defined where size_t has only 32 bits.
  return static_cast<std::uint32_t>(hash ^ (static_cast<std::uint64_t>(hash) >> 32));
}

std::size_t PreviousEntries::slot_of(std::string_view rel_path, std::uint32_t hash) const {
  // Needs a table that is not empty, has a power of two as its size and keeps at least one free
  // slot, or the loop below would not end for an unknown path. With 16 slots the mask is 15, so a
  // probe leaving slot 15 goes on at slot 0.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) return slot;
    if (static_cast<std::uint32_t>(held >> 32) == hash &&
        path_of(records_[static_cast<std::uint32_t>(held) - 1]) == rel_path) {
      return slot;
    }
  }
}

// At most half the slots are taken, so a probe ends soon. The table never
// outgrows 32 bits of hash, as records are counted in 32 bits.
void PreviousEntries::grow_table(std::size_t entries) {
  // Doubling from 16 keeps the size a power of two, as the masks need: 8 entries fit in 16 slots,
  // 9 entries ask for 18 and get 32.
  std::size_t size = 16;
  while (size < entries * 2) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<std::uint64_t> old(size, 0);
  // After the swap the member is the new, zeroed table and `old` holds the filled slots still to
  // be moved.
  old.swap(slots_);
  const std::size_t mask = size - 1;
  for (const std::uint64_t held : old) {
    if (held == 0) continue;
    // The hash is taken from the slot itself, so no path is read again. Paths are unique in the
    // table, so the first free slot will do without a comparison.
    std::size_t slot = (held >> 32) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = held;
  }
}

void PreviousEntries::reserve(std::size_t entries, std::size_t text_bytes) {
  records_.reserve(entries);
  text_.reserve(text_bytes);
  // Sized once for all entries, so inserting up to that many does not rehash.
  grow_table(entries);
}

void PreviousEntries::emplace(std::string_view rel_path, const IndexEntry& entry, std::uint32_t position) {
  // Must come before the slot is looked up, because growing moves the slots. It also creates the
  // table on the first insert.
  grow_table(records_.size() + 1);
  const std::uint32_t hash = hash_of(rel_path);
  const std::size_t slot = slot_of(rel_path, hash);
  // The path is already held; leaving here adds neither text nor a record.
  if (slots_[slot] != 0) return;
  Record record;
  record.at = text_.size();
  record.path_length = static_cast<std::uint32_t>(rel_path.size());
  record.id_length = static_cast<std::uint32_t>(entry.id.size());
  record.has_sha = entry.content_sha256.has_value();
  record.sha_length = record.has_sha ? static_cast<std::uint32_t>(entry.content_sha256->size()) : 0;
  record.has_width = entry.width_px.has_value();
  record.has_height = entry.height_px.has_value();
  record.size = entry.size;
  record.modified_ms = entry.modified_ms;
  record.width_px = entry.width_px.value_or(0);
  record.height_px = entry.height_px.value_or(0);
  record.sidecar_missing = entry.sidecar_missing;
  record.has_picture = entry.picture.has_value();
  if (entry.picture && entry.picture->color_mode) record.color_mode = static_cast<std::uint8_t>(*entry.picture->color_mode);
  if (entry.picture && entry.picture->problem) record.picture_problem = static_cast<std::uint8_t>(*entry.picture->problem);
  record.position = position;
  // Digesting reads every text of the entry, a cost spared when there is no place in a store to go
  // with it.
  if (position != kNoPosition) record.fingerprint = entry_fingerprint(entry);
  // The order is the one at() counts on: with a start of 100, a path of 10 bytes and an id of 4,
  // the id begins at 110 and the hash at 114.
  text_ += rel_path;
  text_ += entry.id;
  if (record.has_sha) text_ += *entry.content_sha256;
  records_.push_back(record);
  // The size after the push is already the index + 1, so the first record is stored as 1 and a
  // taken slot is never 0, even when the path's hash is.
  slots_[slot] = (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint32_t>(records_.size());
}

std::optional<std::uint32_t> PreviousEntries::find_index(std::string_view rel_path) const {
  // Before the first insert there is no table, and slot_of would read past its end.
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t held = slots_[slot_of(rel_path, hash_of(rel_path))];
  if (held == 0) return std::nullopt;
  return static_cast<std::uint32_t>(held) - 1;
}

// The index is not checked: it must come from find_index or be below size().
PreviousEntries::Entry PreviousEntries::at(std::uint32_t index) const {
  const Record& found = records_[index];
  const std::string_view text(text_);
  Entry entry;
  entry.id = text.substr(found.at + found.path_length, found.id_length);
  entry.size = found.size;
  entry.modified_ms = found.modified_ms;
  if (found.has_width) entry.width_px = found.width_px;
  if (found.has_height) entry.height_px = found.height_px;
  if (found.has_sha) entry.content_sha256 = text.substr(found.at + found.path_length + found.id_length, found.sha_length);
  // Kept apart from the two facts, since a picture can be present with neither of them set.
  if (found.has_picture) {
    PictureFacts picture;
    if (found.color_mode != kNoFact) picture.color_mode = static_cast<ColorMode>(found.color_mode);
    if (found.picture_problem != kNoFact) picture.problem = static_cast<PreviewProblem>(found.picture_problem);
    entry.picture = picture;
  }
  return entry;
}

std::optional<PreviousEntries::Entry> PreviousEntries::find(std::string_view rel_path) const {
  const auto index = find_index(rel_path);
  if (!index) return std::nullopt;
  return at(*index);
}

}  // namespace veltro::library
