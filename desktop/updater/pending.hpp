#pragma once

// The update that the last check found and that app_update_install fetches.
// The self-update fills it from the release manifest; the shell keeps it in
// ShellState's slot between the check and the install.

#include <optional>
#include <string>

namespace veltro::shell {

struct PendingUpdate {
  std::string version;              // SemVer text of the release
  std::optional<std::string> date;  // RFC 3339, when the manifest gives one
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;  // the minisign signature text of the download

  bool operator==(const PendingUpdate&) const = default;
};

}  // namespace veltro::shell
