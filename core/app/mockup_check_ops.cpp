/*
 * Reads a handle id from the request, resolves it to a path and asks that file for its picture
 * roads, passing on the mockup entry alone as the answer.
 */
#include "app/mockup_check_ops.hpp"

#include "files/handles.hpp"

namespace veltro {

json::ReadResult<std::string> read_mockup_check_req(json::Reader& reader) {
  return json::read_one_text(reader, "struct MockupCheckReq", "handleId");
}

Result<std::optional<RoadRefusal>> check_mockup_source(App& app, std::string_view handle_id) {
  const auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return fail(CoreError{CoreError::NotFound{EntityKind::FileHandle, std::string(handle_id)}});
  auto roads = read_picture_roads(*path);
  if (!roads) return fail(CoreError{std::move(roads.error())});
  return roads->mockup;
}

}  // namespace veltro
