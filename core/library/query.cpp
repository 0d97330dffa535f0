/*
 * Reads a query from JSON, runs it over a library's entries and writes the resulting page as JSON.
 * The conditions are lower-cased and parsed once up front, then each entry is tested against them,
 * and those kept are counted for the facets. Between the filter and the page the kept entries are
 * only pointers into the library, so it must not change during the run.
 */
#include "library/query.hpp"

#include <algorithm>
#include <chrono>

#include "json/optional_text.hpp"
#include "json/read_values.hpp"
#include "library/classify.hpp"
#include "library/meta_json.hpp"
#include "util/text.hpp"
#include "util/time.hpp"
#include "util/unicode.hpp"

namespace veltro::library {

namespace {

// Bytes of the UTF-8 sequence a lead byte starts; 1 for anything else.
std::size_t utf8_sequence_length(char lead) {
  // A plain char may be signed, and a lead byte such as 0xc3 would then compare as a negative
  // number.
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xf0 && b <= 0xf7) return 4;
  // Bytes above 0xf7 get here too and count as 1. So 0xe2 gives 3 and 0xff gives 1.
  if (b >= 0xe0) return b <= 0xef ? 3 : 1;
  if (b >= 0xc0) return 2;
  return 1;
}

// The pieces of `text` between runs of Unicode white space.
std::vector<std::string> split_at_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::string_view rest = trim_unicode_space(text);
  while (!rest.empty()) {
    // The longest prefix without white space: trimming a one-character
    // suffix changes it only when that character is white space.
    std::size_t end = 0;
    while (end < rest.size()) {
      // A sequence cut off at the end of the text is shortened to the bytes that are there.
      const std::size_t len = std::min(utf8_sequence_length(rest[end]), rest.size() - end);
      const std::string_view ch = rest.substr(end, len);
      if (trim_unicode_space(ch).empty()) break;
      end += len;
    }
    // The rest was trimmed before, so it starts with a character that is not white space and each
    // round takes a piece: " red  fox " gives "red" and "fox".
    pieces.emplace_back(rest.substr(0, end));
    rest = trim_unicode_space(rest.substr(end));
  }
  return pieces;
}

// The query in a form that is quick to test for each entry. The tables are indexed by enum value,
// so a MetaStatus must stay below 3. An all-false table also stands for an empty list, which is
// why keeps looks at the query's own list first.
struct Conditions {
  std::vector<std::string> tokens;
  std::vector<std::string> tags;
  std::optional<std::int64_t> after_ms;
  std::array<bool, kLibraryKindCount> kinds{};
  std::array<bool, 3> status{};
};

Conditions prepare(const LibraryQuery& q) {
  Conditions c;
  if (q.text) {
    const std::string lower = unicode_lower(*q.text);
    c.tokens = split_at_space(lower);
  }
  for (const auto& tag : q.tags) c.tags.push_back(unicode_lower(tag));
  if (q.modified_after) {
    if (auto t = parse_rfc3339(*q.modified_after)) {
      // Whole milliseconds, to be compared with an entry's modified_ms.
      c.after_ms = std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count();
    }
  }
  for (auto k : q.kinds) c.kinds[static_cast<std::size_t>(k)] = true;
  for (auto s : q.status) c.status[static_cast<std::size_t>(s)] = true;
  return c;
}

// The wanted tags are in lower case already, so only the entry's own are converted. With no wanted
// tags the answer is true.
bool has_all_tags(const IndexEntry& e, const std::vector<std::string>& wanted) {
  for (const auto& tag : wanted) {
    const bool found = std::any_of(e.meta.tags.begin(), e.meta.tags.end(),
                                   [&](const std::string& own) { return lower_name(own) == tag; });
    if (!found) return false;
  }
  return true;
}

// Different conditions must all hold. Within kinds, collections and status one match is enough,
// while every tag and every word of the text must be found.
bool keeps(const LibraryQuery& q, const Conditions& c, const IndexEntry& e, std::string_view search) {
  if (!q.kinds.empty() && !c.kinds[static_cast<std::size_t>(e.kind)]) return false;
  if (!q.collections.empty()) {
    if (!e.meta.collection) return false;
    if (std::find(q.collections.begin(), q.collections.end(), *e.meta.collection) == q.collections.end()) {
      return false;
    }
  }
  if (!c.tags.empty() && !has_all_tags(e, c.tags)) return false;
  if (!q.status.empty() && !c.status[static_cast<std::size_t>(e.meta.status)]) return false;
  if (q.project_id && (!e.project_id || *e.project_id != *q.project_id)) return false;
  // Strictly later: an entry modified at exactly the given millisecond is dropped.
  if (c.after_ms && !(e.modified_ms > *c.after_ms)) return false;
  if (q.only_conflicts && !e.conflict) return false;
  if (!c.tokens.empty()) {
    for (const auto& token : c.tokens) {
      // A plain substring match, so "fox" also finds "firefox". The words are in lower case, and
      // the search text has to be as well to match them.
      if (search.find(token) == std::string_view::npos) return false;
    }
  }
  return true;
}

// Stops at the largest value instead of wrapping: 4294967296 becomes 4294967295, not 0.
std::uint32_t cut32(std::size_t n) { return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)); }

}  // namespace

LibraryPage run_library_query(const Library& library, const LibraryQuery& query) {
  const Conditions conditions = prepare(query);
  std::vector<const IndexEntry*> kept;
  LibraryFacets facets;
  // An explicit iterator, because the search text is asked of the iterator and not of the entry.
  for (auto at = library.entries.begin(); at != library.entries.end(); ++at) {
    const IndexEntry& entry = *at;
    if (!keeps(query, conditions, entry, at.search_text())) continue;
    kept.push_back(&entry);
    // Counted before the page is cut, so the facets cover the whole result and not just the page.
    ++facets.kinds[static_cast<std::size_t>(entry.kind)];
    if (entry.meta.collection) ++facets.collections[*entry.meta.collection];
    // Counted as spelled, although the filter ignores case: "Red" and "red" get separate counts.
    for (const auto& tag : entry.meta.tags) ++facets.tags[tag];
  }

  LibraryPage page;
  page.total = cut32(kept.size());
  // An offset past the end is pulled back to the total, which keeps `end - page.offset` from going
  // below zero. With 250 entries kept, offset 200 and limit 100 give the last 50; offset 300
  // becomes 250 and the page is empty.
  page.offset = std::min(query.offset.value_or(0), page.total);
  // A limit of 0 becomes 1 and one of 1000 becomes 500.
  const std::uint32_t size = std::clamp(query.limit.value_or(kDefaultPageSize), 1u, kMaxPageSize);
  const std::size_t end = std::min<std::size_t>(kept.size(), std::size_t{page.offset} + size);
  // The entries before the offset have to be ordered too, as they decide which ones fall on the
  // page.
  sort_leading(kept, query.sort.value_or(LibrarySort::ModifiedDesc), end);
  page.entries.reserve(end - page.offset);
  for (std::size_t i = page.offset; i < end; ++i) page.entries.push_back(library_entry_view(*kept[i]));
  page.facets = std::move(facets);
  return page;
}

json::ReadResult<LibraryQuery> read_library_query(json::Reader& reader) {
  // Must follow the order of the names below, since the index of a key is matched against these
  // values.
  enum : std::size_t { Text, Kinds, Colls, Tags, Status, Project, After, Conflicts, Sort, Offset, Limit };
  json::Fields fields({"text", "kinds", "collections", "tags", "status", "projectId", "modifiedAfter",
                       "onlyConflicts", "sort", "offset", "limit"});
  LibraryQuery q;
  // Null stands for absent everywhere.
  auto unless_null = [&](auto&& read) -> json::ReadResult<void> {
    auto is_null = reader.take_null();
    if (!is_null) return json::read_fail(is_null.error());
    if (*is_null) return {};
    return read();
  };
  auto members = json::read_members(reader, "struct LibraryQuery", fields, [&](std::size_t index) {
    return unless_null([&]() -> json::ReadResult<void> {
      switch (index) {
        case Text: {
          auto v = reader.read_string();
          if (!v) return json::read_fail(v.error());
          q.text = std::move(*v);
          return {};
        }
        case Kinds: return json::assign(json::read_list<LibraryKind>(reader, read_library_kind), q.kinds);
        case Colls: return json::assign(json::read_strings(reader), q.collections);
        case Tags: return json::assign(json::read_strings(reader), q.tags);
        case Status: return json::assign(json::read_list<MetaStatus>(reader, read_meta_status), q.status);
        case Project: {
          auto v = reader.read_string();
          if (!v) return json::read_fail(v.error());
          q.project_id = std::move(*v);
          return {};
        }
        case After: {
          auto v = reader.read_string();
          if (!v) return json::read_fail(v.error());
          q.modified_after = std::move(*v);
          return {};
        }
        case Conflicts: return json::assign(reader.read_bool(), q.only_conflicts);
        case Sort: {
          // The position in this list is cast straight to LibrarySort, so both must keep the same
          // order.
          auto index = reader.read_variant({"modifiedDesc", "nameAsc", "kind", "sizeDesc"});
          if (!index) return json::read_fail(index.error());
          q.sort = static_cast<LibrarySort>(*index);
          return {};
        }
        case Offset: {
          auto v = reader.read_u32();
          if (!v) return json::read_fail(v.error());
          q.offset = *v;
          return {};
        }
        // Stands for Limit. A new field needs a case of its own, or its value would be read as the
        // limit. The range is not checked here; run_library_query clamps it.
        default: {
          auto v = reader.read_u32();
          if (!v) return json::read_fail(v.error());
          q.limit = *v;
          return {};
        }
      }
    });
  });
  if (!members) return json::read_fail(members.error());
  return q;
}

std::string library_page_json(const LibraryPage& page) {
  json::Writer w;
  w.begin_object();
  w.key("entries").begin_array();
  for (const auto& entry : page.entries) write_library_entry(w, entry);
  w.end_array();
  w.member("total", page.total);
  // The offset actually used, which can be smaller than the one asked for.
  w.member("offset", page.offset);
  w.key("facets").begin_object();
  w.key("kinds").begin_object();
  for (std::size_t k = 0; k < kLibraryKindCount; ++k) {
    // Kinds without entries are left out, just as collections and tags nobody uses never enter
    // their maps.
    if (page.facets.kinds[k] > 0) w.member(library_kind_json(static_cast<LibraryKind>(k)), page.facets.kinds[k]);
  }
  w.end_object();
  w.key("collections").begin_object();
  // A std::map runs in key order, so equal counts are written in the same order.
  for (const auto& [id, n] : page.facets.collections) w.member(id, n);
  w.end_object();
  w.key("tags").begin_object();
  for (const auto& [tag, n] : page.facets.tags) w.member(tag, n);
  w.end_object();
  w.end_object();
  w.end_object();
  return w.take();
}

}  // namespace veltro::library
