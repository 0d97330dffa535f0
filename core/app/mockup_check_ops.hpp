#pragma once

// Whether the mockup page can take a picture as its motif, asked when one is
// chosen: the page draws and measures only what the mockup road takes.

#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "printcheck/picture_roads.hpp"

namespace veltro {

// {handleId}
json::ReadResult<std::string> read_mockup_check_req(json::Reader& reader);

// The mockup road's refusal of the handle's picture, or none. Fails for an
// unknown handle and with a read that says nothing of the file.
Result<std::optional<RoadRefusal>> check_mockup_source(App& app, std::string_view handle_id);

}  // namespace veltro
