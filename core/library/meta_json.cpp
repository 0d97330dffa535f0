/*
 * Writes and reads the JSON of metadata, conflict marks and picture facts, passing the first read
 * error straight up. read_meta_object is the core of reading: it walks the keys of one object,
 * sends each to its holder's own members or to the metadata, and checks the required ones at the
 * end. Enum values travel as texts whose list position is the enum value, so the name lists and
 * the enums must keep the same order.
 */
#include "library/meta_json.hpp"

#include <array>
#include <vector>

#include "json/optional_text.hpp"
#include "json/read_values.hpp"

namespace veltro::library {

namespace {

// Used for writing; read_meta_status lists the same texts again, and both must follow the order of
// MetaStatus.
constexpr std::array<std::string_view, 3> kStatusNames = {"draft", "approved", "archived"};
// The array length comes from kLibraryKindCount, so raising that count without adding a name here
// would compile and leave an empty text for the last kind.
constexpr std::array<std::string_view, kLibraryKindCount> kKindNames = {
    "image", "vector", "model3d", "video", "audio", "font", "palette", "document", "other"};

}  // namespace

std::string_view meta_status_json(MetaStatus status) { return kStatusNames[static_cast<std::size_t>(status)]; }

std::string_view library_kind_json(LibraryKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The position of the matched text becomes the enum value: "approved" is at 1 and gives Approved.
// A new status needs its text here and in kStatusNames at the same position.
json::ReadResult<MetaStatus> read_meta_status(json::Reader& reader) {
  auto index = reader.read_variant({"draft", "approved", "archived"});
  if (!index) return json::read_fail(index.error());
  return static_cast<MetaStatus>(*index);
}

// As with the status, the position is cast directly: "model3d" at 2 gives Model3d. Reordering this
// list alone would make files read back with another kind than was written.
json::ReadResult<LibraryKind> read_library_kind(json::Reader& reader) {
  auto index = reader.read_variant(
      {"image", "vector", "model3d", "video", "audio", "font", "palette", "document", "other"});
  if (!index) return json::read_fail(index.error());
  return static_cast<LibraryKind>(*index);
}

void write_string_list(json::Writer& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const auto& item : list) w.string(item);
  w.end_array();
}

// All eleven keys are written, an empty list as [] and an unset collection or print profile as
// null, so the result meets the required keys of read_sidecar_meta.
void write_sidecar_meta(json::Writer& w, const SidecarMeta& meta) {
  w.begin_object();
  w.member("title", meta.title);
  w.key("tags");
  write_string_list(w, meta.tags);
  json::write_optional_member(w, "collection", meta.collection);
  w.member("author", meta.author);
  w.member("status", meta_status_json(meta.status));
  w.member("notes", meta.notes);
  w.key("colors");
  write_string_list(w, meta.colors);
  json::write_optional_member(w, "printProfileId", meta.print_profile_id);
  w.key("garmentColorIds");
  write_string_list(w, meta.garment_color_ids);
  w.member("createdAt", meta.created_at);
  w.member("updatedAt", meta.updated_at);
  w.end_object();
}

namespace {

// `key` is a MetaKey index as handed out by the field list in read_meta_object. Each value goes
// straight into its field, so after a later failure `meta` can be partly filled.
json::ReadResult<void> read_meta_member(json::Reader& reader, std::size_t key, SidecarMeta& meta) {
  switch (key) {
    case MetaKey::Title: return json::assign(reader.read_string(), meta.title);
    case MetaKey::Tags: return json::assign(json::read_strings(reader), meta.tags);
    case MetaKey::Collection: return json::assign(json::read_optional_string(reader), meta.collection);
    case MetaKey::Author: return json::assign(reader.read_string(), meta.author);
    case MetaKey::Status: {
      auto status = read_meta_status(reader);
      if (!status) return json::read_fail(status.error());
      meta.status = *status;
      return {};
    }
    case MetaKey::Notes: return json::assign(reader.read_string(), meta.notes);
    case MetaKey::Colors: return json::assign(json::read_strings(reader), meta.colors);
    case MetaKey::Profile: return json::assign(json::read_optional_string(reader), meta.print_profile_id);
    case MetaKey::Garments: return json::assign(json::read_strings(reader), meta.garment_color_ids);
    case MetaKey::Created: return json::assign(reader.read_string(), meta.created_at);
    // Stands for MetaKey::Updated, the one index without a case; a key added to MetaKey without
    // its own case would end up in updated_at.
    default: return json::assign(reader.read_string(), meta.updated_at);
  }
}

}  // namespace

// `meta` is filled while reading, and members missing from the input leave its fields as the
// caller passed them. The caller therefore uses it only after success.
json::ReadResult<void> read_meta_object(json::Reader& reader, std::string_view expecting, SidecarMeta& meta,
                                        std::initializer_list<std::size_t> required, const OwnMembers* own) {
  // The positions become the MetaKey indexes that read_meta_member switches on, so the names must
  // stand in the order of that enum.
  json::Fields fields({"title", "tags", "collection", "author", "status", "notes", "colors", "printProfileId",
                       "garmentColorIds", "createdAt", "updatedAt"});
  if (auto begun = reader.begin_object(expecting); !begun) return begun;
  while (true) {
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    // The holder's members are asked first: a name declared in both lists would go to the holder
    // and not reach the metadata. A key the holder does not know falls through to the metadata
    // fields below.
    if (own) {
      auto index = own->fields.take(reader, **key);
      if (!index) return json::read_fail(index.error());
      if (*index) {
        if (auto read = own->read(**index); !read) return read;
        continue;
      }
    }
    auto index = fields.take(reader, **key);
    if (!index) return json::read_fail(index.error());
    // The value of an undeclared key still has to be consumed, or the reader would not stand at
    // the next key.
    auto read = *index ? read_meta_member(reader, **index, meta) : reader.skip_value();
    if (!read) return read;
  }
  // Completeness can be judged only now, after the last key, because members may come in any
  // order.
  if (own) {
    if (auto complete = own->fields.require(reader, own->required); !complete) return complete;
  }
  return fields.require(reader, required);
}

// Works on a local record, so a failed read hands the caller the error and no half-filled
// metadata.
json::ReadResult<SidecarMeta> read_sidecar_meta(json::Reader& reader) {
  SidecarMeta meta;
  auto read = read_meta_object(reader, "struct SidecarMeta", meta,
                               {MetaKey::Title, MetaKey::Tags, MetaKey::Author, MetaKey::Status, MetaKey::Notes,
                                MetaKey::Colors, MetaKey::Garments, MetaKey::Created, MetaKey::Updated});
  if (!read) return json::read_fail(read.error());
  return meta;
}

// Presence decides, not the value: a stored 0 is written as 0, and null means that there is no
// number.
void write_optional_u32(json::Writer& w, std::string_view key, const std::optional<std::uint32_t>& value) {
  w.key(key);
  if (value) {
    w.number(*value);
  } else {
    w.null();
  }
}

void write_conflict(json::Writer& w, const std::optional<LibraryConflict>& conflict) {
  if (!conflict) {
    w.null();
    return;
  }
  w.begin_object();
  w.member("kind", std::string_view("syncConflictCopy"));
  json::write_optional_member(w, "originalRelPath", conflict->original_rel_path);
  w.end_object();
}

// Null gives an empty optional inside a successful result, which callers must tell apart from a
// failed read.
json::ReadResult<std::optional<LibraryConflict>> read_conflict(json::Reader& reader) {
  auto is_null = reader.take_null();
  if (!is_null) return json::read_fail(is_null.error());
  if (*is_null) return std::optional<LibraryConflict>();
  enum : std::size_t { Kind, Original };
  json::Fields fields({"kind", "originalRelPath"});
  LibraryConflict conflict;
  auto members = json::read_members(reader, "struct LibraryConflict", fields, [&](std::size_t index) -> json::ReadResult<void> {
    if (index == Kind) {
      // The text is checked but not kept, since LibraryConflict has no field for it; any other
      // kind fails the read.
      auto kind = reader.read_variant({"syncConflictCopy"});
      if (!kind) return json::read_fail(kind.error());
      return {};
    }
    auto original = json::read_optional_string(reader);
    if (!original) return json::read_fail(original.error());
    conflict.original_rel_path = std::move(*original);
    return {};
  });
  if (!members) return json::read_fail(members.error());
  // Only "kind" must be there; without "originalRelPath" the conflict is still valid and its
  // original stays unset.
  if (auto complete = fields.require(reader, {Kind}); !complete) return json::read_fail(complete.error());
  return std::optional<LibraryConflict>(std::move(conflict));
}

// Two levels of null differ: null for the whole means no facts yet, while an object with both
// members null means facts that hold neither a mode nor a problem.
void write_picture(json::Writer& w, const std::optional<PictureFacts>& picture) {
  if (!picture) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("colorMode");
  if (picture->color_mode) {
    w.string(color_mode_name(*picture->color_mode));
  } else {
    w.null();
  }
  w.key("problem");
  if (picture->problem) {
    w.string(preview_problem_name(*picture->problem));
  } else {
    w.null();
  }
  w.end_object();
}

namespace {

// The enum value named as `name_of` names it; null for none.
template <class Enum, std::size_t Count, class NameOf>
json::ReadResult<std::optional<Enum>> read_optional_name(json::Reader& reader, NameOf name_of) {
  // The accepted texts are built by naming the values 0 to Count - 1, so reading follows the
  // writer's naming function without a second list. The enum must run without gaps from 0, and
  // Count must match its number of values.
  return json::read_nullable<Enum>(reader, [&](json::Reader& r) -> json::ReadResult<Enum> {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < Count; ++i) names.push_back(name_of(static_cast<Enum>(i)));
    auto at = r.read_variant(names);
    if (!at) return json::read_fail(at.error());
    return static_cast<Enum>(*at);
  });
}

}  // namespace

// No member is required: {} gives facts with both fields unset, whereas null gives no facts at
// all.
json::ReadResult<std::optional<PictureFacts>> read_picture(json::Reader& reader) {
  return json::read_nullable<PictureFacts>(reader, [](json::Reader& r) -> json::ReadResult<PictureFacts> {
    enum : std::size_t { Mode, Problem };
    json::Fields fields({"colorMode", "problem"});
    PictureFacts picture;
    auto members = json::read_members(r, "struct PictureFacts", fields, [&](std::size_t index) -> json::ReadResult<void> {
      if (index == Mode) {
        // The 6 here and the 7 for the problem are the value counts of the enums and must grow
        // with them, or a newly added name would be written but refused on reading.
        auto mode = read_optional_name<ColorMode, 6>(r, color_mode_name);
        if (!mode) return json::read_fail(mode.error());
        picture.color_mode = *mode;
        return {};
      }
      auto problem = read_optional_name<PreviewProblem, 7>(r, preview_problem_name);
      if (!problem) return json::read_fail(problem.error());
      picture.problem = *problem;
      return {};
    });
    if (!members) return json::read_fail(members.error());
    return picture;
  });
}

}  // namespace veltro::library
