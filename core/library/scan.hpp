#pragma once

// The scan: the library folder walked into sorted index entries, with the
// metadata of each file's sidecar (or defaults), image sizes, project
// membership and conflict marks. Sidecars of moved or renamed files are
// re-attached by content hash; the scan writes nothing itself, the install
// of its result moves those sidecars (move_sidecars).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// Seams for the moments another writer can come between.
struct ScanHooks {
  // On the listing thread, before a folder is listed: its relPath with a "/"
  // after it, "" for the root.
  std::function<void(std::string_view folder)> before_listing;
  // Once the files are walked, before any is hashed for a moved sidecar.
  std::function<void()> after_walk;
};

// RootInvalid (notADirectory) when the root is no readable folder; Cancelled
// once the token is set during the walk or the re-attachment. Previous
// entries copied from a store give a result of kept positions and changed
// entries for that store (see ScanResult); any others give every entry.
// What one of the scan's threads throws is thrown here, once all have ended.
tl::expected<ScanResult, LibraryError> scan_library(const std::filesystem::path& root,
                                                    const PreviousEntries& previous, const ScanProgress& progress,
                                                    const CancellationToken& cancel, const ScanHooks& hooks = {});

// Makes the previous entries on a thread of its own while the folders are
// listed, so copying them costs the walk no time; they are dropped before
// the result is returned.
using PreviousSource = std::function<PreviousEntries()>;
tl::expected<ScanResult, LibraryError> rescan_library(const std::filesystem::path& root, const PreviousSource& previous,
                                                      const ScanProgress& progress, const CancellationToken& cancel,
                                                      const ScanHooks& hooks = {});

// Moves the sidecars the scan re-attached, as its result is installed with
// the library's lock held, so no edit or import comes between the look at
// the disk and the write. A move is made only while the receiving file still
// has no sidecar, the file the sidecar described is still gone and the
// sidecar is as the scan read it; else, or when writing fails, the entry
// stays as the walk found it and the next walk looks again.
void move_sidecars(const std::filesystem::path& root, ScanResult& result);

}  // namespace veltro::library
