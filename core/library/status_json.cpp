/*
 * Turns an optional library status into one JSON object through a writer that takes keys and
 * values in call order, so the order of the statements is the order of the output.
 * library_status_json owns the writer and hands back its text, write_library_status fills the
 * object, and write_collections adds the nested array where a value is due.
 */
#include "library/status_json.hpp"

#include <algorithm>
#include <cstdint>

#include "json/optional_text.hpp"

namespace veltro::library {

namespace {

// Saturates instead of wrapping: 5'000'000'000 becomes 4'294'967'295, where a bare cast would give
// 705'032'704.
std::uint32_t cut32(std::uint64_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX)); }

}  // namespace

void write_collections(json::Writer& w, const std::vector<Collection>& collections) {
  w.begin_array();
  for (const auto& c : collections) {
    w.begin_object();
    w.member("id", c.id);
    w.member("name", c.name);
    w.member("hex", c.hex);
    w.end_object();
  }
  w.end_array();
}

void write_library_status(json::Writer& w, const std::optional<LibraryStatus>& status) {
  // `s` refers to this object when no status is given, so most fields below need no second branch.
  LibraryStatus none;
  none.configured = false;
  const LibraryStatus& s = status ? *status : none;
  w.begin_object();
  w.member("configured", s.configured);
  w.key("root");
  // Tests `status` rather than the text, so an open library with an empty root still writes a
  // string.
  if (status) {
    w.string(s.root);
  } else {
    w.null();
  }
  w.member("initialized", s.initialized);
  w.key("formatVersion");
  if (s.format_version) {
    w.number(*s.format_version);
  } else {
    w.null();
  }
  w.member("entryCount", cut32(s.entry_count));
  w.member("totalBytes", s.total_bytes);
  w.member("projectCount", s.project_count);
  w.member("conflictCount", cut32(s.conflict_count));
  json::write_optional_member(w, "lastScanAt", s.last_scan_at);
  w.key("syncTool");
  if (s.sync_tool) {
    w.string(sync_tool_json(*s.sync_tool));
  } else {
    w.null();
  }
  w.member("watching", s.watching);
  w.key("collections");
  write_collections(w, s.collections);
  // Only an open library is read; the answer without one stays as it is.
  if (status) {
    w.key("firstRead");
    if (s.first_read) {
      w.begin_object().member("found", *s.first_read).end_object();
    } else {
      w.null();
    }
  }
  w.end_object();
}

std::string library_status_json(const std::optional<LibraryStatus>& status) {
  json::Writer w;
  write_library_status(w, status);
  return w.take();
}

}  // namespace veltro::library
