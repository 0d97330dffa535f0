#include "library/previous_entry.hpp"

#include <functional>

namespace veltro::library {

std::string_view PreviousEntries::path_of(const Record& record) const {
  return std::string_view(text_).substr(record.at, record.path_length);
}

std::uint32_t PreviousEntries::hash_of(std::string_view rel_path) {
  const std::size_t hash = std::hash<std::string_view>{}(rel_path);
  return static_cast<std::uint32_t>(hash ^ (static_cast<std::uint64_t>(hash) >> 32));
}

std::size_t PreviousEntries::slot_of(std::string_view rel_path, std::uint32_t hash) const {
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
  std::size_t size = 16;
  while (size < entries * 2) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<std::uint64_t> old(size, 0);
  old.swap(slots_);
  const std::size_t mask = size - 1;
  for (const std::uint64_t held : old) {
    if (held == 0) continue;
    std::size_t slot = (held >> 32) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = held;
  }
}

void PreviousEntries::reserve(std::size_t entries, std::size_t text_bytes) {
  records_.reserve(entries);
  text_.reserve(text_bytes);
  grow_table(entries);
}

void PreviousEntries::emplace(std::string_view rel_path, const IndexEntry& entry) {
  grow_table(records_.size() + 1);
  const std::uint32_t hash = hash_of(rel_path);
  const std::size_t slot = slot_of(rel_path, hash);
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
  text_ += rel_path;
  text_ += entry.id;
  if (record.has_sha) text_ += *entry.content_sha256;
  records_.push_back(record);
  slots_[slot] = (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint32_t>(records_.size());
}

std::optional<PreviousEntries::Entry> PreviousEntries::find(std::string_view rel_path) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t held = slots_[slot_of(rel_path, hash_of(rel_path))];
  if (held == 0) return std::nullopt;
  const Record& found = records_[static_cast<std::uint32_t>(held) - 1];
  const std::string_view text(text_);
  Entry entry;
  entry.id = text.substr(found.at + found.path_length, found.id_length);
  entry.size = found.size;
  entry.modified_ms = found.modified_ms;
  if (found.has_width) entry.width_px = found.width_px;
  if (found.has_height) entry.height_px = found.height_px;
  if (found.has_sha) entry.content_sha256 = text.substr(found.at + found.path_length + found.id_length, found.sha_length);
  return entry;
}

}  // namespace veltro::library
