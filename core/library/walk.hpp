#pragma once

// The library's folder walk: depth first in the order the system lists each
// folder, never through links or junctions below the start, entries it cannot
// read skipped without a word. Names that are not valid UTF-8 (on Windows:
// not valid UTF-16) are skipped, file or folder, because no "/" separated
// text could name them again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "error/os_error.hpp"

namespace veltro::library {

struct WalkOptions {
  // Folders whose name begins with "." are neither reported nor entered.
  bool skip_hidden_folders = false;
  // Levels below the start that are still entered (0: only the start's own
  // entries); none: no limit.
  std::optional<std::size_t> max_depth;
};

struct WalkEntry {
  const std::filesystem::path& path;
  const std::string& rel_path;  // below the start, "/" separated, UTF-8
  const std::string& name;
  bool is_dir = false;
  bool is_link = false;  // a symbolic link or junction, of any kind
};

// Return false to end the walk.
using WalkVisitor = std::function<bool(const WalkEntry& entry)>;

// Reports every entry below `start` (not `start` itself). False when the
// visitor ended the walk.
bool walk_folder(const std::filesystem::path& start, const WalkOptions& options, const WalkVisitor& visit);

// The name as UTF-8 text, or none when it is not a valid name in the
// system's own encoding.
std::optional<std::string> name_text(const std::filesystem::path& name);

// Size and last-write time of a regular file, without following a link; the
// system's error when its status cannot be read, an error of our own when it
// is no regular file.
struct FileStat {
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;  // since 1970, cut towards zero
};
tl::expected<FileStat, OsError> stat_no_follow(const std::filesystem::path& path);

// A file time of seconds and nanoseconds since 1970 in milliseconds, cut
// towards zero as FileStat holds it.
std::int64_t ms_since_epoch(std::int64_t sec, std::int64_t nsec);

}  // namespace veltro::library
