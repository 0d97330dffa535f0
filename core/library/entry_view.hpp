#pragma once

// What the front end sees of one indexed file: the entry with its file name,
// MIME type, time text, opening program and preview URL, and for a picture
// what the decoders read from its header.

#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/writer.hpp"
#include "library/entry_store.hpp"
#include "library/model.hpp"
#include "printcheck/picture_roads.hpp"

namespace veltro::library {

struct LibraryEntry {
  std::string id;
  LibraryKind kind = LibraryKind::Other;
  std::string rel_path;
  std::string file_name;
  std::string mime;
  std::uint64_t size = 0;
  std::string modified_at;
  std::optional<std::uint32_t> width_px;
  std::optional<std::uint32_t> height_px;
  std::optional<std::string> project_id;
  std::optional<std::string> open_with;
  SidecarMeta meta;
  std::optional<std::string> thumbnail_url;
  std::optional<LibraryConflict> conflict;
  bool sidecar_missing = true;
  std::optional<PictureFacts> picture;
  // Where the picture can go, each road's own answer from what the scan read
  // of its header, so the page offers no page that would refuse it. None
  // until the header is read.
  std::optional<PictureRoads> roads;
  bool operator==(const LibraryEntry&) const = default;
};

// The vxthumb base of this platform + the percent-encoded id, with the file's
// version (size and time in milliseconds) as the query. The scheme reads the
// path alone; a new version is a new URL, so the web view reads a changed
// file's thumbnail anew instead of keeping the picture it holds.
std::string thumbnail_url(std::string_view entry_id, std::uint64_t size, std::int64_t modified_ms);

// The roads of a file from the facts the scan read of its picture header:
// the decoders' refusal of the header closes every road. None for other kinds
// and while nothing is known.
std::optional<PictureRoads> picture_roads_of(LibraryKind kind, const std::optional<PictureFacts>& picture);

LibraryEntry library_entry_view(const IndexEntry& entry);

// Exactly this id, or NotFound with it.
tl::expected<const IndexEntry*, LibraryError> find_library_entry(const EntryStore& entries,
                                                                 std::string_view id);

// The JSON object, keys from "id" to "roads", absent values as null.
void write_library_entry(json::Writer& w, const LibraryEntry& entry);

}  // namespace veltro::library
