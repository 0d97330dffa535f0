#pragma once

// The outcome of one self-update check, as the check command answers it and
// the "update:available" event carries it.

#include <optional>
#include <string>

#include "json/writer.hpp"

namespace veltro {

struct UpdateCheckResult {
  bool available = false;
  std::string current_version;        // the running version's text
  std::optional<std::string> version;  // of the update found
  std::optional<std::string> date;     // RFC 3339, when the manifest gives one
  std::optional<std::string> notes;
  std::string checked_at;  // RFC 3339 UTC, also stored as updates.lastCheckAt

  bool operator==(const UpdateCheckResult&) const = default;
};

// Compact JSON with all six keys in this order: available, currentVersion,
// version, date, notes, checkedAt (absent values as null).
std::string serialize_update_check_result(const UpdateCheckResult& result);
void write_update_check_result(json::Writer& writer, const UpdateCheckResult& result);

}  // namespace veltro
