/*
 * Turns the JSON requests of the pack commands into structs and writes their answers as JSON text.
 * Each reader hands a table of field names to json::read_struct, whose callback stores the value
 * of the field it is called for; when that read fails, the error goes back to the caller and the
 * half-filled request is dropped. The answer functions build one object in a local writer and
 * return its text, so no state is kept between calls.
 */
#include "library/pack_json.hpp"

#include "json/read_values.hpp"
#include "json/struct_reader.hpp"
#include "json/writer.hpp"

namespace veltro::library {

namespace {

using json::assign;
using json::Reader;
using Status = json::ReadResult<void>;

// A name's position here is the index the callback in read_pack_export_request switches on, and
// the flags below follow the same order, so a new field has to go into all three together.
constexpr std::string_view kExportNames[] = {"entryIds", "title", "includeSidecars"};
constexpr bool kExportRequired[] = {true, true, false};
constexpr std::string_view kInspectNames[] = {"handleId"};
constexpr bool kInspectRequired[] = {true};
constexpr std::string_view kImportNames[] = {"handleId", "conflictPolicy"};
constexpr bool kImportRequired[] = {true, true};
// Same order as ConflictPolicy, because the position found is cast straight to the enum:
// "overwrite" stands at 2, and Overwrite has the value 2.
constexpr std::string_view kPolicyNames[] = {"skip", "keepBoth", "overwrite"};

}  // namespace

json::ReadResult<PackExportRequest> read_pack_export_request(Reader& rd) {
  PackExportRequest req;
  json::StructShape shape{"struct PackExportReq", kExportNames, kExportRequired, 2};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(json::read_strings(rd), req.entry_ids);
      case 1: return assign(rd.read_string(), req.title);
      default: return assign(json::read_optional_bool(rd), req.include_sidecars);
    }
  });
  if (!read) return json::read_fail(read.error());
  return req;
}

json::ReadResult<std::string> read_pack_inspect_request(Reader& rd) {
  std::string handle_id;
  json::StructShape shape{"struct PackInspectReq", kInspectNames, kInspectRequired, 1};
  // With a single name in the table there is only one field to store, so the index is ignored.
  auto read = json::read_struct(rd, shape, [&](std::size_t) -> Status { return assign(rd.read_string(), handle_id); });
  if (!read) return json::read_fail(read.error());
  return handle_id;
}

json::ReadResult<PackImportRequest> read_pack_import_request(Reader& rd) {
  PackImportRequest req;
  json::StructShape shape{"struct PackImportReq", kImportNames, kImportRequired, 2};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    if (i == 0) return assign(rd.read_string(), req.handle_id);
    auto policy = json::read_unit_variant(rd, kPolicyNames, "enum ConflictPolicy");
    if (!policy) return json::read_fail(policy.error());
    req.policy = static_cast<ConflictPolicy>(*policy);
    return {};
  });
  if (!read) return json::read_fail(read.error());
  return req;
}

std::string pack_inspection_json(const PackInspection& in) {
  json::Writer w;
  w.begin_object()
      .member("handleId", in.handle_id)
      .member("formatVersion", in.manifest.format_version)
      .member("title", in.manifest.title)
      .member("createdBy", in.manifest.created_by)
      .member("createdAt", in.manifest.created_at)
      .member("appVersion", in.manifest.app_version);
  w.key("entries").begin_array();
  for (const auto& e : in.entries) {
    w.begin_object()
        .member("relPath", e.rel_path)
        .member("kind", e.kind)
        .member("size", e.size)
        .member("state", pack_entry_state_json(e.state))
        .end_object();
  }
  w.end_array();
  // Taken as the caller filled it in, not summed from the entries written above.
  w.member("totalBytes", in.total_bytes);
  w.end_object();
  return w.take();
}

std::string pack_import_result_json(const PackImportResult& result) {
  json::Writer w;
  w.begin_object()
      .member("imported", result.imported)
      .member("skipped", result.skipped)
      .member("renamed", result.renamed)
      .member("overwritten", result.overwritten)
      .end_object();
  return w.take();
}

}  // namespace veltro::library
