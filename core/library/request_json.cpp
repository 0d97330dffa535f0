/*
 * Turns the JSON of library commands into request structs. Apart from read_entry_id_request, the
 * object readers share one pattern: the keys go into json::Fields, read_members hands the lambda
 * the position of the key it met, and the lambda stores the value. A local enum names these
 * positions, so it must keep the order of the key list. Afterwards require or require_all refuses
 * an object that lacks a mandatory key; a reader without that step accepts an empty object. An
 * error ends the read and is returned in place of a half-filled struct.
 */
#include "library/request_json.hpp"

#include "json/optional_text.hpp"
#include "json/read_values.hpp"
#include "library/meta_json.hpp"

namespace veltro::library {

namespace {

// Reads the value with `read` unless it is null, which leaves `out` absent.
template <class T, class F>
json::ReadResult<void> optional_value(json::Reader& reader, std::optional<T>& out, F&& read) {
  // The null test comes first: after a null there is nothing left for `read` to take.
  auto is_null = reader.take_null();
  if (!is_null) return json::read_fail(is_null.error());
  if (*is_null) {
    out.reset();
    return {};
  }
  auto value = read(reader);
  if (!value) return json::read_fail(value.error());
  // Assigned only once the read succeeded, so a failed value leaves `out` as it was.
  out = std::move(*value);
  return {};
}

// The member function as a free one, so that it can be passed as `read` to optional_value beside
// json::read_strings and read_meta_status.
json::ReadResult<std::string> read_string(json::Reader& reader) { return reader.read_string(); }

// Left out keeps, null clears, a string sets.
json::ReadResult<void> clearable_value(json::Reader& reader, Clearable& out) {
  auto is_null = reader.take_null();
  if (!is_null) return json::read_fail(is_null.error());
  if (*is_null) {
    // Stored as a state of its own: a key that was left out never gets here, so `out` keeps its
    // initial value and the two stay distinct.
    out = Clear{};
    return {};
  }
  auto value = reader.read_string();
  if (!value) return json::read_fail(value.error());
  out = std::move(*value);
  return {};
}

// The tags added or removed: null or left out is none.
json::ReadResult<void> tag_list(json::Reader& reader, std::vector<std::string>& out) {
  std::optional<std::vector<std::string>> tags;
  if (auto read = optional_value(reader, tags, json::read_strings); !read) return read;
  // Replaces the list, never appends: null gives an empty vector, ["a"] gives just "a".
  out = tags.value_or(std::vector<std::string>{});
  return {};
}

json::ReadResult<Collection> read_collection(json::Reader& reader) {
  enum : std::size_t { Id, Name, Hex };
  json::Fields fields({"id", "name", "hex"});
  Collection c;
  auto members = json::read_members(reader, "struct Collection", fields, [&](std::size_t index) {
    switch (index) {
      case Id: return json::assign(reader.read_string(), c.id);
      case Name: return json::assign(reader.read_string(), c.name);
      default: return json::assign(reader.read_string(), c.hex);
    }
  });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return c;
}

// No key is required, so {} reads as an ImportMeta with its defaults.
json::ReadResult<ImportMeta> read_import_meta(json::Reader& reader) {
  enum : std::size_t { Tags, Author, Coll, Status };
  json::Fields fields({"tags", "author", "collection", "status"});
  ImportMeta meta;
  auto members = json::read_members(reader, "struct ImportMeta", fields, [&](std::size_t index) {
    switch (index) {
      case Tags: return optional_value(reader, meta.tags, json::read_strings);
      case Author: return optional_value(reader, meta.author, read_string);
      case Coll: return optional_value(reader, meta.collection, read_string);
      default: return optional_value(reader, meta.status, read_meta_status);
    }
  });
  if (!members) return json::read_fail(members.error());
  return meta;
}

}  // namespace

json::ReadResult<UseRootRequest> read_use_root_request(json::Reader& reader) {
  enum : std::size_t { Id, Init };
  json::Fields fields({"candidateId", "initialize"});
  UseRootRequest req;
  auto members = json::read_members(reader, "struct LibraryUseRootReq", fields, [&](std::size_t index) {
    if (index == Id) return json::assign(reader.read_string(), req.candidate_id);
    return json::assign(reader.read_bool(), req.initialize);
  });
  if (!members) return json::read_fail(members.error());
  // Both keys must be present, so the default false of `initialize` never stands in for a key that
  // was left out.
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

json::ReadResult<std::string> read_entry_id_request(json::Reader& reader) {
  return json::read_one_text(reader, "struct LibraryGetReq", "entryId");
}

json::ReadResult<ImportRequest> read_import_request(json::Reader& reader) {
  enum : std::size_t { Handles, Sub, Meta };
  json::Fields fields({"handleIds", "subfolder", "meta"});
  ImportRequest req;
  // The return type is spelled out because `return {}` below gives the compiler nothing to deduce
  // it from.
  auto members = json::read_members(reader, "struct LibraryImportReq", fields, [&](std::size_t index) -> json::ReadResult<void> {
    switch (index) {
      case Handles: return json::assign(json::read_strings(reader), req.handle_ids);
      case Sub: return optional_value(reader, req.subfolder, read_string);
      default: {
        // req.meta is not optional, so the value passes through a local one: null ends as
        // ImportMeta{}, the same as a missing key.
        std::optional<ImportMeta> meta;
        if (auto read = optional_value(reader, meta, read_import_meta); !read) return read;
        req.meta = meta.value_or(ImportMeta{});
        return {};
      }
    }
  });
  if (!members) return json::read_fail(members.error());
  // Only handleIds is mandatory; subfolder and meta may be left out.
  if (auto complete = fields.require(reader, {Handles}); !complete) return json::read_fail(complete.error());
  return req;
}

json::ReadResult<MetaPatch> read_meta_patch(json::Reader& reader) {
  // These positions pair with the keys by order alone: Profile is 7 and printProfileId the eighth
  // key. A key added to one list but not at the same place in the other would send values to the
  // wrong members.
  enum : std::size_t { Title, Tags, Coll, Author, Status, Notes, Colors, Profile, Garments, Add, Remove };
  json::Fields fields({"title", "tags", "collection", "author", "status", "notes", "colors", "printProfileId",
                       "garmentColorIds", "addTags", "removeTags"});
  MetaPatch p;
  auto members = json::read_members(reader, "struct MetaPatch", fields, [&](std::size_t index) -> json::ReadResult<void> {
    switch (index) {
      case Title: return optional_value(reader, p.title, read_string);
      case Tags: return optional_value(reader, p.tags, json::read_strings);
      // Collection and printProfileId are the two keys here where null is an instruction.
      // {"collection": null, "title": null} clears the collection, while the title merely stays
      // absent.
      case Coll: return clearable_value(reader, p.collection);
      case Author: return optional_value(reader, p.author, read_string);
      case Status: return optional_value(reader, p.status, read_meta_status);
      case Notes: return optional_value(reader, p.notes, read_string);
      case Colors: return optional_value(reader, p.colors, json::read_strings);
      case Profile: return clearable_value(reader, p.print_profile_id);
      case Garments: return optional_value(reader, p.garment_color_ids, json::read_strings);
      // Covers the two positions left, Add (9) and Remove (10). They are stored apart from `tags`;
      // nothing is merged here.
      default: return tag_list(reader, index == Add ? p.add_tags : p.remove_tags);
    }
  });
  if (!members) return json::read_fail(members.error());
  // Returned without a require step, since a patch may name any subset of its keys, even none.
  return p;
}

json::ReadResult<MetaPatchRequest> read_meta_patch_request(json::Reader& reader) {
  enum : std::size_t { Id, Patch };
  json::Fields fields({"entryId", "patch"});
  MetaPatchRequest req;
  auto members = json::read_members(reader, "struct LibraryMetaPatchReq", fields, [&](std::size_t index) {
    if (index == Id) return json::assign(reader.read_string(), req.entry_id);
    // Reads the nested object from the same reader, so a patch inside a request follows exactly
    // the rules of read_meta_patch, and an error in it fails the whole request.
    return json::assign(read_meta_patch(reader), req.patch);
  });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

json::ReadResult<BulkMetaEdit> read_bulk_meta_request(json::Reader& reader) {
  enum : std::size_t { Ids, Add, Remove, Coll };
  json::Fields fields({"entryIds", "addTags", "removeTags", "collection"});
  BulkMetaEdit edit;
  auto members = json::read_members(reader, "struct LibraryBulkMetaReq", fields, [&](std::size_t index) -> json::ReadResult<void> {
    switch (index) {
      case Ids: return json::assign(json::read_strings(reader), edit.entry_ids);
      case Coll: return clearable_value(reader, edit.collection);
      default: return tag_list(reader, index == Add ? edit.add_tags : edit.remove_tags);
    }
  });
  if (!members) return json::read_fail(members.error());
  // The edits are optional but their targets are not: entryIds must be there, while tags and
  // collection may each be missing.
  if (auto complete = fields.require(reader, {Ids}); !complete) return json::read_fail(complete.error());
  return edit;
}

json::ReadResult<std::vector<Collection>> read_set_collections_request(json::Reader& reader) {
  json::Fields fields({"collections"});
  std::vector<Collection> list;
  // The position is ignored because the key list has a single entry.
  auto members = json::read_members(reader, "struct LibrarySetCollectionsReq", fields, [&](std::size_t) {
    // One collection that lacks its id, name or hex fails the whole list; no shortened list is
    // returned.
    return json::assign(json::read_list<Collection>(reader, read_collection), list);
  });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return list;
}

}  // namespace veltro::library
