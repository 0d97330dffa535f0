/*
 * Translates between sort names and LibrarySort values, and reorders lists of entry pointers by
 * them. The entries themselves are read but not moved or changed, so no pointer may be null.
 * sort_entries orders the whole list; sort_leading orders just a page and hands over to
 * sort_entries when that page is a large share of the list. Both need the same comparisons, or a
 * page would show other entries than the full listing.
 */
#include "library/listing_order.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "library/classify.hpp"

namespace veltro::library {

namespace {

// Indexed by the LibrarySort value, so the order must follow the enum: "nameAsc" at 1 is NameAsc.
// Both conversions below rest on it.
constexpr std::array<std::string_view, 4> kSortNames = {"modifiedDesc", "nameAsc", "kind", "sizeDesc"};

struct Keyed {
  std::string name;  // lower-cased file name; only for the orders that use it
  const IndexEntry* entry;
};

}  // namespace

std::string_view library_sort_json(LibrarySort sort) { return kSortNames[static_cast<std::size_t>(sort)]; }

// The match is exact, case included; a text that fits no name gives nullopt rather than a default
// order.
std::optional<LibrarySort> library_sort_from_json(std::string_view text) {
  for (std::size_t i = 0; i < kSortNames.size(); ++i) {
    if (kSortNames[i] == text) return static_cast<LibrarySort>(i);
  }
  return std::nullopt;
}

void sort_entries(std::vector<const IndexEntry*>& entries, LibrarySort sort) {
  if (entries.size() < 2) return;
  switch (sort) {
    case LibrarySort::ModifiedDesc:
      std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry* a, const IndexEntry* b) {
        if (a->modified_ms != b->modified_ms) return a->modified_ms > b->modified_ms;
        return a->rel_path < b->rel_path;
      });
      return;
    case LibrarySort::SizeDesc:
      std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry* a, const IndexEntry* b) {
        if (a->size != b->size) return a->size > b->size;
        return a->rel_path < b->rel_path;
      });
      return;
    case LibrarySort::NameAsc:
    case LibrarySort::Kind: {
      std::vector<Keyed> keyed;
      keyed.reserve(entries.size());
      for (const auto* e : entries) keyed.push_back(Keyed{lower_name(file_name_of(e->rel_path)), e});
      if (sort == LibrarySort::NameAsc) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
          if (a.name != b.name) return a.name < b.name;
          return a.entry->rel_path < b.entry->rel_path;
        });
      } else {
        // There is no path comparison here: a/Logo.png and b/logo.png share kind and key, so they
        // keep the order they came in, which only a stable sort guarantees.
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
          if (a.entry->kind != b.entry->kind) return a.entry->kind < b.entry->kind;
          return a.name < b.name;
        });
      }
      for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = keyed[i].entry;
      return;
    }
  }
}

// With 100 entries a page of 24 is sorted partially, one of 25 in full; below four entries the
// quarter rounds down to 0 and the full sort runs for any page. Past that test `leading` is
// smaller than the list, so the iterators made from it stay in range.
void sort_leading(std::vector<const IndexEntry*>& entries, LibrarySort sort, std::size_t leading) {
  // A full sort is as cheap once the page covers much of the list.
  if (leading >= entries.size() / 4) {
    sort_entries(entries, sort);
    return;
  }
  const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(leading);
  switch (sort) {
    case LibrarySort::ModifiedDesc:
      // relPath is unique, so the order is total and a partial sort agrees
      // with the stable one.
      std::partial_sort(entries.begin(), middle, entries.end(), [](const IndexEntry* a, const IndexEntry* b) {
        if (a->modified_ms != b->modified_ms) return a->modified_ms > b->modified_ms;
        return a->rel_path < b->rel_path;
      });
      return;
    case LibrarySort::SizeDesc:
      std::partial_sort(entries.begin(), middle, entries.end(), [](const IndexEntry* a, const IndexEntry* b) {
        if (a->size != b->size) return a->size > b->size;
        return a->rel_path < b->rel_path;
      });
      return;
    case LibrarySort::NameAsc:
    case LibrarySort::Kind: {
      // partial_sort does not keep equal elements in order, so the starting position is carried
      // along to give "kind" the result of the stable sort.
      struct Ranked {
        std::string name;
        const IndexEntry* entry;
        std::size_t position;  // the given order, the last tie-break of "kind"
      };
      std::vector<Ranked> ranked;
      ranked.reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        ranked.push_back(Ranked{lower_name(file_name_of(entries[i]->rel_path)), entries[i], i});
      }
      const auto mid = ranked.begin() + static_cast<std::ptrdiff_t>(leading);
      if (sort == LibrarySort::NameAsc) {
        std::partial_sort(ranked.begin(), mid, ranked.end(), [](const Ranked& a, const Ranked& b) {
          if (a.name != b.name) return a.name < b.name;
          return a.entry->rel_path < b.entry->rel_path;
        });
      } else {
        std::partial_sort(ranked.begin(), mid, ranked.end(), [](const Ranked& a, const Ranked& b) {
          if (a.entry->kind != b.entry->kind) return a.entry->kind < b.entry->kind;
          if (a.name != b.name) return a.name < b.name;
          return a.position < b.position;
        });
      }
      // The tail is written back too: copying just the page would leave some pointers twice in the
      // list and lose others.
      for (std::size_t i = 0; i < ranked.size(); ++i) entries[i] = ranked[i].entry;
      return;
    }
  }
}

}  // namespace veltro::library
