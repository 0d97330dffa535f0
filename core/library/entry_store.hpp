#pragma once

// The entries of the open library with their search texts. A library of
// 100,000 files is held while the next scan is built beside it, so the store
// keeps the scan's vector as it came (no node or key copy per entry) or takes
// a rescan in place, finds an id through a sorted list of positions and keeps
// the search texts back to back in one buffer.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "library/model.hpp"

namespace veltro::library {

// title, file name, tags, notes and relPath joined by single spaces, lower-cased.
std::string entry_search_text(const IndexEntry& entry);

class EntryStore {
 public:
  // Walks the entries in ascending id order (bytes compared).
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = IndexEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const IndexEntry*;
    using reference = const IndexEntry&;

    Iterator() = default;
    reference operator*() const { return store_->entries_[*at_]; }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }
    // The lower-case search text of the entry here.
    std::string_view search_text() const { return store_->text_at(*at_); }
    // The entry's place in the store, for apply_scan.
    std::uint32_t position() const { return *at_; }

   private:
    friend class EntryStore;
    Iterator(const EntryStore* store, const std::uint32_t* at) : store_(store), at_(at) {}
    const EntryStore* store_ = nullptr;
    const std::uint32_t* at_ = nullptr;
  };

  EntryStore() = default;
  // Of entries with the same id the later one is kept.
  explicit EntryStore(std::vector<IndexEntry> entries);

  std::size_t size() const { return by_id_.size(); }
  bool empty() const { return by_id_.empty(); }
  Iterator begin() const { return Iterator(this, by_id_.data()); }
  Iterator end() const { return Iterator(this, by_id_.data() + by_id_.size()); }

  // Null when no entry has this id.
  const IndexEntry* find(std::string_view id) const;
  // The entry of this id; std::out_of_range when there is none.
  const IndexEntry& at(std::string_view id) const;
  // The search text of the entry of this id; std::out_of_range when there is none.
  std::string_view search_text(std::string_view id) const;

  // Replaces the entry with the same id (its relPath may differ), or adds it.
  void put(IndexEntry entry);

  // Installs a scan made from a copy of this store: keeps the entries at the
  // positions in `kept`, drops the others and adds `changed`, in place, so
  // the store and the scan are never held twice. Of entries with the same id
  // the later one is kept. Positions change.
  void apply_scan(const std::vector<std::uint32_t>& kept, std::vector<std::vector<IndexEntry>> changed);

  // Changes with every put and apply_scan and is shared only by copies, so
  // a scan can tell whether the positions it holds still mean what it saw.
  std::uint64_t version() const { return version_; }

 private:
  struct TextSpan {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
  };

  // The first place in by_id_ whose entry's id is not below `id`.
  std::vector<std::uint32_t>::const_iterator lower_bound(std::string_view id) const;
  std::string_view text_at(std::uint32_t position) const {
    return std::string_view(texts_).substr(spans_[position].at, spans_[position].size);
  }
  void append_text(std::uint32_t position);
  void compact_texts();
  // by_id_, texts_ and spans_ made afresh from entries_.
  void index_entries();
  static std::uint64_t next_version();

  std::vector<IndexEntry> entries_;   // in no order that matters outside the store
  std::vector<std::uint32_t> by_id_;  // positions in entries_, by ascending id
  std::string texts_;
  std::vector<TextSpan> spans_;    // by position in entries_
  std::uint64_t stale_bytes_ = 0;  // of texts_, left behind by replaced entries
  std::uint64_t version_ = next_version();
};

}  // namespace veltro::library
