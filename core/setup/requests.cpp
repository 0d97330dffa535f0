/*
 * Turns the JSON of the setup commands into request structs. Every request reader takes the same
 * path: it names its fields, lets json::read_members walk the object and call back with a field's
 * index, and then lets require_all refuse an object in which a name never came. The struct is
 * handed out only after both steps succeed, so a caller never gets a half-filled request. Ids are
 * taken as text and are not looked up here.
 */
#include "setup/requests.hpp"

#include <utility>

namespace veltro {

namespace {

// Writes to `out` only after the string has been read; on an error `out` keeps its old value.
json::ReadResult<void> read_text(json::Reader& reader, std::string& out) {
  auto text = reader.read_string();
  if (!text) return json::read_fail(text.error());
  out = std::move(*text);
  return {};
}

}  // namespace

json::ReadResult<SetupStatusReq> read_setup_status_req(json::Reader& reader) {
  SetupStatusReq req;
  json::Fields fields({"packId"});
  auto done = json::read_members(reader, "struct SetupStatusReq", fields,
                                 [&](std::size_t) { return read_text(reader, req.pack_id); });
  if (!done) return json::read_fail(done.error());
  if (auto r = fields.require_all(reader); !r) return json::read_fail(r.error());
  return req;
}

json::ReadResult<SetupPreviewReq> read_setup_preview_req(json::Reader& reader) {
  SetupPreviewReq req;
  json::Fields fields({"packId", "scopeId"});
  // The index follows the order of the names given to `fields`: 0 is packId, 1 is scopeId.
  // Reordering that list without this lambda would swap the two ids unnoticed, since both are
  // plain strings.
  auto done = json::read_members(reader, "struct SetupPreviewReq", fields, [&](std::size_t i) {
    return read_text(reader, i == 0 ? req.pack_id : req.scope_id);
  });
  if (!done) return json::read_fail(done.error());
  if (auto r = fields.require_all(reader); !r) return json::read_fail(r.error());
  return req;
}

namespace {

// Appends in input order and keeps repeated strings; an empty array leaves `out` as it was.
json::ReadResult<void> read_texts(json::Reader& reader, std::vector<std::string>& out) {
  if (auto begun = reader.begin_array(); !begun) return begun;
  while (true) {
    auto more = reader.has_next();
    if (!more) return json::read_fail(more.error());
    if (!*more) return {};
    auto text = reader.read_string();
    if (!text) return json::read_fail(text.error());
    out.push_back(std::move(*text));
  }
}

json::ReadResult<void> read_resolutions(json::Reader& reader, std::map<std::string, ConflictChoice>& out) {
  if (auto begun = reader.begin_object("a map"); !begun) return begun;
  while (true) {
    // Two layers: the outer one carries a read error, an empty inner one marks the end of the
    // object.
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) return {};
    // Checked by hand because emplace would silently keep the first choice and drop the second.
    if (out.contains(**key)) return json::read_fail(reader.error_here(json::Reader::duplicate_field_message(**key)));
    // The result is a position in this list, which must match the order of ConflictChoice:
    // "keepBoth" is at 1 and casts to KeepBoth.
    auto choice = reader.read_variant({kConflictChoiceNames[0], kConflictChoiceNames[1], kConflictChoiceNames[2]});
    if (!choice) return json::read_fail(choice.error());
    out.emplace(std::move(**key), static_cast<ConflictChoice>(*choice));
  }
}

}  // namespace

json::ReadResult<SetupApplyReq> read_setup_apply_req(json::Reader& reader) {
  SetupApplyReq req;
  json::Fields fields({"planId", "components", "resolutions"});
  auto done = json::read_members(reader, "struct SetupApplyReq", fields, [&](std::size_t i) -> json::ReadResult<void> {
    if (i == 0) return read_text(reader, req.plan_id);
    if (i == 1) return read_texts(reader, req.components);
    return read_resolutions(reader, req.resolutions);
  });
  if (!done) return json::read_fail(done.error());
  if (auto r = fields.require_all(reader); !r) return json::read_fail(r.error());
  return req;
}

json::ReadResult<SetupUndoReq> read_setup_undo_req(json::Reader& reader) {
  SetupUndoReq req;
  json::Fields fields({"setupId"});
  auto done = json::read_members(reader, "struct SetupUndoReq", fields,
                                 [&](std::size_t) { return read_text(reader, req.setup_id); });
  if (!done) return json::read_fail(done.error());
  if (auto r = fields.require_all(reader); !r) return json::read_fail(r.error());
  return req;
}

json::ReadResult<SetupHistoryReq> read_setup_history_req(json::Reader& reader) {
  SetupHistoryReq req;
  json::Fields fields({"packId", "scopeId"});
  // Index 0 is packId and 1 is scopeId, as in the preview reader.
  auto done = json::read_members(reader, "struct SetupHistoryReq", fields, [&](std::size_t i) {
    return read_text(reader, i == 0 ? req.pack_id : req.scope_id);
  });
  if (!done) return json::read_fail(done.error());
  if (auto r = fields.require_all(reader); !r) return json::read_fail(r.error());
  return req;
}

}  // namespace veltro
