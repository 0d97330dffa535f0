#pragma once

// The requests of the setup commands, read with the strict reader: objects
// whose keys are all required, other keys ignored, a key given twice refused.

#include <string>

#include "json/reader.hpp"

namespace veltro {

struct SetupStatusReq {
  std::string pack_id;
};

struct SetupPreviewReq {
  std::string pack_id;
  std::string scope_id;
};

json::ReadResult<SetupStatusReq> read_setup_status_req(json::Reader& reader);
json::ReadResult<SetupPreviewReq> read_setup_preview_req(json::Reader& reader);

}  // namespace veltro
