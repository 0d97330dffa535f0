#pragma once

// Unpacking a downloaded program archive (zip, 7z, self-extracting 7z,
// tar.xz, tar.gz) into the install job's staging folder.
//
// Archives come from publishers' servers and are treated as hostile: every
// entry name is judged before anything is written, nothing lands outside the
// staging folder, links, hard links and device entries are refused, names
// that collide under Windows rules are refused, and three limits cap the work.
// Every failure ends the whole extraction with one ArchiveError, and what the
// run wrote is taken out of the staging folder again.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "install/archive_progress.hpp"
#include "jobs/cancel.hpp"

namespace veltro {

inline constexpr std::uint64_t kMaxArchiveEntries = 200'000;
inline constexpr std::uint64_t kMaxArchiveRatio = 200;

struct ExtractLimits {
  std::uint64_t max_bytes = 0;                    // total bytes written; also every TooLarge's limit
  std::uint64_t max_entries = kMaxArchiveEntries;  // files and folders
  std::uint64_t max_ratio = kMaxArchiveRatio;      // unpacked to compressed, above 64 MiB unpacked
};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct ExtractRequest {
  ExtractProgressSender progress;
  std::filesystem::path archive;  // the complete download
  std::filesystem::path staging;  // exists already
  std::uint32_t strip_components = 0;
  CancellationToken cancel;  // read before every entry and every 64 KiB chunk
  ExtractLimits limits;
  ArtifactKind kind = ArtifactKind::Zip;
  MonotonicClock clock;  // empty: the steady clock
};

// Runs on the blocking pool. Ok when every entry was accepted and written and
// the staging folder holds no link that points outside it.
tl::expected<void, ArchiveError> extract_archive(ExtractRequest request);

}  // namespace veltro
