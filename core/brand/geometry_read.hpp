#pragma once

// Readers of the shared geometry records: an object of their named members
// (other keys ignored, every member required, null refused) or an array of
// exactly their values in declared order.

#include "json/reader.hpp"
#include "printcheck/geometry.hpp"

namespace veltro::brand {

json::ReadResult<Point> read_point(json::Reader& reader);
json::ReadResult<Size> read_size(json::Reader& reader);
json::ReadResult<Rect> read_rect(json::Reader& reader);
// null, or a Rect.
json::ReadResult<std::optional<Rect>> read_optional_rect(json::Reader& reader);

}  // namespace veltro::brand
