#pragma once

// The requests of the setup commands, read with the strict reader: objects
// whose keys are all required, other keys ignored, a key given twice refused.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace veltro {

struct SetupStatusReq {
  std::string pack_id;
};

struct SetupPreviewReq {
  std::string pack_id;
  std::string scope_id;
};

// What the user chose for one conflict of a plan.
enum class ConflictChoice : std::uint8_t { Overwrite, KeepBoth, Skip };
inline constexpr std::array<std::string_view, 3> kConflictChoiceNames = {"overwrite", "keepBoth", "skip"};

struct SetupApplyReq {
  std::string plan_id;
  std::vector<std::string> components;
  std::map<std::string, ConflictChoice> resolutions;  // by conflictId
};

struct SetupUndoReq {
  std::string setup_id;
};

struct SetupHistoryReq {
  std::string pack_id;
  std::string scope_id;
};

json::ReadResult<SetupStatusReq> read_setup_status_req(json::Reader& reader);
json::ReadResult<SetupPreviewReq> read_setup_preview_req(json::Reader& reader);
// A resolution that is not exactly one of the three names is refused, as is
// a key given twice inside "resolutions".
json::ReadResult<SetupApplyReq> read_setup_apply_req(json::Reader& reader);
json::ReadResult<SetupUndoReq> read_setup_undo_req(json::Reader& reader);
json::ReadResult<SetupHistoryReq> read_setup_history_req(json::Reader& reader);

}  // namespace veltro
