#pragma once

// The JSON forms shared by the library's files: the metadata object, the
// status and kind texts, and the conflict mark.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "library/model.hpp"

namespace veltro::library {

// The metadata as an object of its own (index entries, entry views): eleven
// keys, all required on reading except "collection" and "printProfileId".
void write_sidecar_meta(json::Writer& w, const SidecarMeta& meta);
json::ReadResult<SidecarMeta> read_sidecar_meta(json::Reader& reader);

// The metadata's members in the order every object that carries them
// declares them.
struct MetaKey {
  enum : std::size_t { Title, Tags, Collection, Author, Status, Notes, Colors, Profile, Garments, Created, Updated };
};

// What an object that carries the metadata holds of its own: its members
// (each read through `read`) and which of them must be there.
struct OwnMembers {
  json::Fields& fields;
  std::initializer_list<std::size_t> required;
  std::function<json::ReadResult<void>(std::size_t index)> read;
};

// Reads one object made of the metadata's members (into `meta`; the MetaKey
// indexes in `required` must be there) and, when given, its holder's own
// (whose required ones are checked first). Undeclared members are skipped, a
// member given twice fails.
json::ReadResult<void> read_meta_object(json::Reader& reader, std::string_view expecting, SidecarMeta& meta,
                                        std::initializer_list<std::size_t> required, const OwnMembers* own = nullptr);

json::ReadResult<MetaStatus> read_meta_status(json::Reader& reader);
json::ReadResult<LibraryKind> read_library_kind(json::Reader& reader);
void write_string_list(json::Writer& w, const std::vector<std::string>& list);

// key(name), then the number or null.
void write_optional_u32(json::Writer& w, std::string_view key, const std::optional<std::uint32_t>& value);

// null or {"kind": "syncConflictCopy", "originalRelPath": text or null}.
void write_conflict(json::Writer& w, const std::optional<LibraryConflict>& conflict);
json::ReadResult<std::optional<LibraryConflict>> read_conflict(json::Reader& reader);

// null or {"colorMode": color_mode_name or null, "problem": preview_problem_name or null}.
void write_picture(json::Writer& w, const std::optional<PictureFacts>& picture);
json::ReadResult<std::optional<PictureFacts>> read_picture(json::Reader& reader);

}  // namespace veltro::library
