#pragma once

// The last self-update check that failed. Nothing of a failed check is stored
// in the settings (its time would stop the automatic check from retrying), so
// the shell keeps it in memory for the updates section to say.

#include <optional>
#include <string>

#include "error/app_error.hpp"

namespace veltro {

struct UpdateCheckFailure {
  std::string at;  // RFC 3339 UTC, the same clock as updates.lastCheckAt
  AppError error;

  bool operator==(const UpdateCheckFailure&) const = default;
};

// {"lastFailure":null} or {"lastFailure":{"at":…,"error":{AppError}}}.
std::string serialize_update_check_status(const std::optional<UpdateCheckFailure>& last_failure);

}  // namespace veltro
