#pragma once

// The scan: the library folder walked into sorted index entries, with the
// metadata of each file's sidecar (or defaults), image sizes, project
// membership and conflict marks. Sidecars of moved or renamed files are
// re-attached by content hash; that is the only thing it writes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "library/model.hpp"
#include "library/previous_entry.hpp"

namespace veltro::library {

inline constexpr std::size_t kHashBudget = 300;
inline constexpr std::uint64_t kLargestHashedFile = 64ull * 1024 * 1024;
inline constexpr std::string_view kProjectsFolder = "Projekte";
inline constexpr std::string_view kProjectFile = "projekt.json";

// Called with (files looked at, entries found), at most every 100 ms during
// the walk and once at the end.
using ScanProgress = std::function<void(std::uint32_t scanned, std::uint32_t found)>;

// RootInvalid (notADirectory) when the root is no readable folder; Cancelled
// once the token is set during the walk or the re-attachment. Previous
// entries copied from a store give a result of kept positions and changed
// entries for that store (see ScanResult); any others give every entry.
tl::expected<ScanResult, LibraryError> scan_library(const std::filesystem::path& root,
                                                    const PreviousEntries& previous, const ScanProgress& progress,
                                                    const CancellationToken& cancel);

// Makes the previous entries on a thread of its own while the folders are
// listed, so copying them costs the walk no time; they are dropped before
// the result is returned.
using PreviousSource = std::function<PreviousEntries()>;
tl::expected<ScanResult, LibraryError> rescan_library(const std::filesystem::path& root, const PreviousSource& previous,
                                                      const ScanProgress& progress, const CancellationToken& cancel);

}  // namespace veltro::library
