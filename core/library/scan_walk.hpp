#pragma once

// The first half of a scan: the library's files found with their size and
// time, the folders listed on several threads at once (each folder whole by
// one of them), yet handed back in the order a walk on one thread reports
// them, since that order decides which of two claims on an id or a moved
// sidecar wins.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/cancel.hpp"

namespace veltro::library {

struct FoundFile {
  std::string rel_path;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;
};

struct FoundFiles {
  std::vector<FoundFile> files;  // in walk order
  std::uint32_t scanned = 0;     // files looked at
  std::uint32_t project_count = 0;
  bool cancelled = false;
};

// Called on the calling thread with (files looked at, files found), at most
// every 100 ms while the folders are listed.
using FindProgress = std::function<void(std::uint32_t scanned, std::uint32_t found)>;

// Called on the listing thread before a folder is listed, with its relPath
// and a "/" after it ("" for the root).
using ListingHook = std::function<void(std::string_view folder)>;

// Hidden folders, links, ignored names and project files are left out (the
// latter counted). `threads` 0 picks a number for this machine. What a
// listing thread throws is thrown here once every thread has ended.
FoundFiles find_library_files(const std::filesystem::path& root, unsigned threads, const FindProgress& progress,
                              const CancellationToken& cancel, const ListingHook& before_listing = {});

// The number of threads a scan spreads its work over on this machine.
unsigned scan_threads();

}  // namespace veltro::library
