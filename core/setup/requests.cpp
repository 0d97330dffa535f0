#include "setup/requests.hpp"

#include <utility>

namespace veltro {

namespace {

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
  auto done = json::read_members(reader, "struct SetupPreviewReq", fields, [&](std::size_t i) {
    return read_text(reader, i == 0 ? req.pack_id : req.scope_id);
  });
  if (!done) return json::read_fail(done.error());
  if (auto r = fields.require_all(reader); !r) return json::read_fail(r.error());
  return req;
}

}  // namespace veltro
