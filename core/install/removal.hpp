#pragma once

// Removing an installation: the request, the deletion of an app-managed
// installation's folder (only ever inside the programs folder it was made in)
// and the marking of the setups that lived in that folder as undone. The
// state changes and the event are the App operation's part.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "state/state.hpp"

namespace veltro {

enum class RemoveMode : std::uint8_t { DeleteFiles, Forget };

struct InstallationRemoveReq {
  std::string installation_id;
  RemoveMode mode = RemoveMode::Forget;
  bool operator==(const InstallationRemoveReq&) const = default;
};

// {"installationId": text, "mode": "deleteFiles" | "forget"}; both required,
// unknown keys skipped.
json::ReadResult<InstallationRemoveReq> read_installation_remove_req(json::Reader& reader);

// Whether a program runs from inside a folder.
using RunningProbe = std::function<bool(const std::filesystem::path& folder)>;

// Deletes the folder of an app-managed installation. Refused without touching
// anything: no programs folder recorded (InvalidInput), a program running
// from the folder (Busy programRunning), a folder that resolves outside its
// programs folder or is the programs folder itself (IoError remove). A folder
// or programs folder that is gone already is no error.
Result<void> delete_installation_folder(const StoredInstallation& installation, const RunningProbe& running);

// Marks every setup with a target root in `folder` (or below it) that is not
// undone yet as undone at `now` (RFC 3339). Failed writes are ignored.
void mark_setups_undone_in(const std::filesystem::path& setup_dir, const std::filesystem::path& folder,
                           const std::string& now);

// After the folder is gone: its parent when that is empty and not the
// programs folder (the program's folder after its last version); failures
// are ignored.
void remove_empty_program_folder(const StoredInstallation& installation);

}  // namespace veltro
