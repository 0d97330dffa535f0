#pragma once

// Which staging area below a programs root is this application's. A programs
// folder the user chose may already hold a ".staging" of its own (a web
// project's, say); only an area the application created carries its marker
// file, and only a marked area is used for installs or cleaned up at start.
// An area without the marker is never entered, except in the application's
// own default programs folder (adopt_staging_area).

#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro {

// Written into P/.staging when the application creates it.
inline constexpr std::string_view kStagingMarkerName = ".veltro-staging";

// Whether P/.staging is a real folder (not a link) holding the marker.
bool is_own_staging_area(const std::filesystem::path& programs_root);

// Creates P/.staging with its marker when there is none; an own area is kept
// as it is. An area that is not the application's (no marker, a link, a file)
// is InvalidInput {"programsDir", a German reason naming it as `home` shows it}.
// A failure to create the folder or the marker is the IoError.
tl::expected<void, InstallError> claim_staging_area(const std::filesystem::path& programs_root,
                                                    const std::optional<std::filesystem::path>& home);

// The programs folder the application makes itself (its default) holds only
// what the application put there: a ".staging" in it without the marker is
// one an earlier version made, before the marker, and gets the marker now.
// Nothing else is changed; a link or a file there stays as it is.
tl::expected<void, InstallError> adopt_staging_area(const std::filesystem::path& own_programs_root);

// Whether a name inside an own staging area is one the application writes
// there: a job id (a staging folder), the job id followed by "-mnt" (a mount
// folder) or by ".journal.json" (a journal), or a temporary file of an atomic
// write. Nothing else in the area is the application's to remove.
bool is_own_staging_entry(std::string_view name);

}  // namespace veltro
