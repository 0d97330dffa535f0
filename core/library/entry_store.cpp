/*
 * Holds the entries in one vector, with a sorted list of positions for lookup by id and one buffer
 * for all search texts. A position is the shared key: it indexes both the entries and the text
 * spans, and the sorted list stores it, so the three must change together. Single edits patch them
 * in put, while construction and apply_scan rebuild lookup and texts through index_entries.
 * Pointers and text views handed out may dangle after either kind of change.
 */
#include "library/entry_store.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <stdexcept>

#include "library/classify.hpp"

namespace veltro::library {

std::string entry_search_text(const IndexEntry& entry) {
  std::string text = entry.meta.title;
  text += ' ';
  text += file_name_of(entry.rel_path);
  text += ' ';
  for (std::size_t i = 0; i < entry.meta.tags.size(); ++i) {
    if (i > 0) text += ' ';
    text += entry.meta.tags[i];
  }
  text += ' ';
  text += entry.meta.notes;
  text += ' ';
  text += entry.rel_path;
  return lower_name(text);
}

std::uint64_t EntryStore::next_version() {
  // One counter for all stores, so two stores share a version only if one was copied from the
  // other. It is atomic because stores may be built on different threads.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

EntryStore::EntryStore(std::vector<IndexEntry> entries) : entries_(std::move(entries)) { index_entries(); }

void EntryStore::apply_scan(const std::vector<std::uint32_t>& kept, std::vector<std::vector<IndexEntry>> changed) {
  std::vector<bool> keep(entries_.size(), false);
  // The order of the positions does not matter, but each must lie within the current entries.
  for (const std::uint32_t p : kept) keep[p] = true;
  std::size_t count = 0;
  for (std::size_t p = 0; p < entries_.size(); ++p) {
    if (!keep[p]) continue;
    // Kept entries slide down over the gaps; the check avoids moving an entry onto itself.
    if (count != p) entries_[count] = std::move(entries_[p]);
    ++count;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(count), entries_.end());
  std::size_t total = count;
  for (const auto& part : changed) total += part.size();
  // Grows by an eighth, as put does.
  if (total > entries_.capacity()) entries_.reserve(total + total / 8 + 16);
  for (auto& part : changed) {
    // Appended behind the kept ones, so on equal ids the scanned entry is the later one and wins
    // in index_entries.
    std::move(part.begin(), part.end(), std::back_inserter(entries_));
    part = {};
  }
  index_entries();
  version_ = next_version();
}

void EntryStore::index_entries() {
  texts_.clear();
  spans_.clear();
  stale_bytes_ = 0;
  const std::size_t count = entries_.size();
  by_id_.resize(count);
  std::iota(by_id_.begin(), by_id_.end(), std::uint32_t{0});
  // Stable, so of equal ids the later entry comes last.
  std::stable_sort(by_id_.begin(), by_id_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return entries_[a].id < entries_[b].id; });
  std::vector<bool> dropped;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (entries_[by_id_[i]].id != entries_[by_id_[i + 1]].id) continue;
    if (dropped.empty()) dropped.assign(count, false);
    // Equal ids are neighbours after the sort, so marking each one that has an equal successor
    // leaves just the last. With ids b, a, b at positions 0, 1, 2, position 0 is dropped.
    dropped[by_id_[i]] = true;
  }
  if (!dropped.empty()) {
    std::vector<std::uint32_t> moved_to(count);
    std::uint32_t kept = 0;
    for (std::uint32_t p = 0; p < count; ++p) {
      if (dropped[p]) continue;
      if (kept != p) entries_[kept] = std::move(entries_[p]);
      // In that example position 1 becomes 0 and 2 becomes 1.
      moved_to[p] = kept++;
    }
    entries_.erase(entries_.begin() + kept, entries_.end());
    // Must come before the renumbering, because the dropped flags are indexed by old positions.
    std::erase_if(by_id_, [&](std::uint32_t p) { return dropped[p]; });
    for (auto& p : by_id_) p = moved_to[p];
  }
  // Room for the texts at once; lower-casing seldom changes a length.
  std::size_t estimate = 0;
  for (const auto& entry : entries_) {
    // The path counts twice because the file name, at most as long, is stored too; the 4 is for
    // the joining spaces.
    estimate += entry.meta.title.size() + 2 * entry.rel_path.size() + entry.meta.notes.size() + 4;
    for (const auto& tag : entry.meta.tags) estimate += tag.size() + 1;
  }
  texts_.reserve(estimate);
  spans_.resize(entries_.size());
  for (std::uint32_t p = 0; p < entries_.size(); ++p) append_text(p);
}

std::vector<std::uint32_t>::const_iterator EntryStore::lower_bound(std::string_view id) const {
  return std::lower_bound(by_id_.begin(), by_id_.end(), id,
                          [&](std::uint32_t p, std::string_view wanted) { return entries_[p].id < wanted; });
}

const IndexEntry* EntryStore::find(std::string_view id) const {
  const auto found = lower_bound(id);
  // The bound may be the next higher id, so equality still has to be checked.
  if (found == by_id_.end() || entries_[*found].id != id) return nullptr;
  return &entries_[*found];
}

const IndexEntry& EntryStore::at(std::string_view id) const {
  const IndexEntry* found = find(id);
  if (found == nullptr) throw std::out_of_range("no library entry with this id");
  return *found;
}

std::string_view EntryStore::search_text(std::string_view id) const {
  const auto found = lower_bound(id);
  if (found == by_id_.end() || entries_[*found].id != id)
    throw std::out_of_range("no library entry with this id");
  return text_at(*found);
}

void EntryStore::put(IndexEntry entry) {
  version_ = next_version();
  const auto found = lower_bound(entry.id);
  if (found != by_id_.end() && entries_[*found].id == entry.id) {
    const std::uint32_t position = *found;
    entries_[position] = std::move(entry);
    // The old size has to be added before append_text overwrites the span.
    stale_bytes_ += spans_[position].size;
    append_text(position);
    // Edits one by one leave old texts behind; past half the buffer they go.
    if (stale_bytes_ > 4096 && stale_bytes_ * 2 > texts_.size()) compact_texts();
    return;
  }
  // Grows by an eighth, not by doubling: the entries are most of the memory.
  if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + entries_.size() / 8 + 16);
  const auto position = static_cast<std::uint32_t>(entries_.size());
  // Inserting at the lower bound keeps the list sorted without a new sort; only the positions
  // behind it shift.
  by_id_.insert(found, position);
  entries_.push_back(std::move(entry));
  spans_.emplace_back();
  append_text(position);
}

void EntryStore::append_text(std::uint32_t position) {
  const std::string text = entry_search_text(entries_[position]);
  // The span is taken before appending, while the buffer's size is still the start of the new
  // text.
  spans_[position] = TextSpan{texts_.size(), text.size()};
  texts_ += text;
}

void EntryStore::compact_texts() {
  std::string texts;
  texts.reserve(texts_.size() - stale_bytes_);
  for (auto& span : spans_) {
    const auto at = texts.size();
    // Only texts that a span still points to are copied; the entries and their positions stay as
    // they are.
    texts.append(texts_, span.at, span.size);
    span.at = at;
  }
  texts_ = std::move(texts);
  stale_bytes_ = 0;
}

}  // namespace veltro::library
