#pragma once

// The request of the install preview, read with the strict reader.

#include <optional>
#include <string>

#include "catalog/catalog.hpp"
#include "json/reader.hpp"

namespace veltro {

// An object: "programId" required; "version" and "channel" optional, null
// meaning absent; other keys ignored, a key given twice refused. A channel
// other than "stable", "lts" or "preview" is refused. With a version the
// channel is not looked at when choosing the release.
struct InstallPreviewReq {
  std::string program_id;
  std::optional<std::string> version;
  std::optional<ReleaseChannel> channel;
};
json::ReadResult<InstallPreviewReq> read_install_preview_req(json::Reader& reader);

}  // namespace veltro
