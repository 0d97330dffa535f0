#pragma once

// The count shown for a folder the user picked as library root: files,
// bytes and projects, bounded in time so a huge tree answers in a few
// seconds. Reads no file content; hidden folders are not entered.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace veltro::library {

inline constexpr std::uint64_t kVeryLargeFileCount = 200'000;
inline constexpr std::chrono::milliseconds kCountTimeLimit{3000};
// The clock is read once per this many visited entries.
inline constexpr std::uint64_t kCountClockEvery = 256;

struct RootCount {
  std::uint64_t file_count = 0;
  std::uint64_t total_bytes = 0;
  std::uint32_t project_count = 0;
  bool timed_out = false;  // the walk ended at the time limit
  bool operator==(const RootCount&) const = default;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// Counts every regular file below `root` whose name is not ignored;
// Projekte/<folder>/projekt.json also counts as a project. Links are
// neither followed nor counted, unreadable entries are skipped. `now`
// defaults to the steady clock; the limit runs from the first reading.
RootCount count_library_root(const std::filesystem::path& root, const SteadyClock& now = {},
                             std::chrono::milliseconds limit = kCountTimeLimit);

}  // namespace veltro::library
