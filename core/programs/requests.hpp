#pragma once

// The requests of the programs commands, read with the strict reader.

#include <optional>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "launch/launch.hpp"

namespace veltro {

// An object with both keys (others ignored) or an array of exactly two strings.
struct SetPreferredReq {
  std::string program_id;
  std::string installation_id;
};
json::ReadResult<SetPreferredReq> read_set_preferred_req(json::Reader& reader);

// An object with "programId" or an array of exactly one string.
struct AddManualReq {
  std::string program_id;
};
json::ReadResult<AddManualReq> read_add_manual_req(json::Reader& reader);

// An object: "programId" required; "installationId", "files" and "mode"
// optional, null meaning absent. A key given twice is refused.
struct LaunchReq {
  std::string program_id;
  std::optional<std::string> installation_id;
  std::vector<std::string> files;  // file-handle ids
  LaunchMode mode = LaunchMode::Normal;
};
json::ReadResult<LaunchReq> read_launch_req(json::Reader& reader);

// "normal" / "blenderAppTemplate", or an object with one of them as its only
// key and null as its value.
json::ReadResult<LaunchMode> read_launch_mode(json::Reader& reader);

}  // namespace veltro
