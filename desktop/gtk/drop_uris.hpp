#pragma once

// Reading the "text/uri-list" of a drag-and-drop: the local files among the
// dropped items. Window-free, so the rules are tested without a display.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace veltro::shell {

// One "file:" URI as a local path: "file:///p" or "file://localhost/p", the
// path percent-decoded. None for other schemes, other hosts, a relative or
// undecodable path, or a decoded NUL byte.
std::optional<std::filesystem::path> file_uri_to_path(std::string_view uri);

// The list's local files in their order: lines split at CR LF (a bare LF
// too), "#" comment lines and empty lines skipped, items that are not local
// files dropped.
std::vector<std::filesystem::path> parse_uri_list(std::string_view text);

}  // namespace veltro::shell
