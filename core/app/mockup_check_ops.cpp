#include "app/mockup_check_ops.hpp"

#include "files/handles.hpp"
#include "json/writer.hpp"

namespace veltro {

json::ReadResult<std::string> read_mockup_check_req(json::Reader& reader) {
  std::string handle_id;
  json::Fields fields({"handleId"});
  auto done = json::read_members(reader, "struct MockupCheckReq", fields, [&](std::size_t) -> json::ReadResult<void> {
    auto value = reader.read_string();
    if (!value) return json::read_fail(value.error());
    handle_id = std::move(*value);
    return {};
  });
  if (!done) return json::read_fail(done.error());
  if (auto ok = fields.require_all(reader); !ok) return json::read_fail(ok.error());
  return handle_id;
}

Result<std::optional<RoadRefusal>> check_mockup_source(App& app, std::string_view handle_id) {
  const auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return fail(CoreError{CoreError::NotFound{EntityKind::FileHandle, std::string(handle_id)}});
  auto roads = read_picture_roads(*path);
  if (!roads) return fail(CoreError{std::move(roads.error())});
  return roads->mockup;
}

std::string mockup_check_json(const std::optional<RoadRefusal>& refusal) {
  json::Writer writer;
  writer.begin_object().key("refusal");
  write_road_refusal(writer, refusal);
  writer.end_object();
  return writer.take();
}

}  // namespace veltro
