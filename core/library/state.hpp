#pragma once

// The open library in memory: its entries, its file,
// the last scan, and the status the commands report. No locking here; the
// slot (slot.hpp) guards a Library.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/entry_store.hpp"
#include "library/model.hpp"
#include "library/root_candidates.hpp"
#include "library/scan.hpp"

namespace veltro::library {

inline constexpr std::size_t kMaxFontFiles = 64;
inline constexpr std::string_view kThumbsFolder = "thumbs";

// The first walk of a library that was never read: the files it found so
// far, counted while the walk runs without the library's lock.
struct FirstRead {
  std::atomic<std::uint32_t> found{0};
  std::atomic<bool> ended{false};  // the walk failed; the next one starts over

  // The walks that run now, each with its count (see FirstReadWalk).
  std::mutex walks_mutex;
  std::map<std::uint64_t, std::uint32_t> walks;
  std::uint64_t next_walk = 1;
};

struct Library {
  std::filesystem::path root;
  std::string root_text;  // as the index file names it
  std::filesystem::path index_path;
  std::filesystem::path thumbnail_dir;
  std::vector<std::filesystem::path> font_files;
  std::optional<LibraryFile> file;
  std::optional<std::string> last_scan_at;
  EntryStore entries;
  std::uint64_t total_bytes = 0;
  std::uint32_t project_count = 0;
  bool watching = false;
  // The user chose the folder without the library's own folder .veltro: it is the library while it is a
  // folder. Every other library is there only while its folder holds .veltro (library_root_reachable).
  bool chosen_bare = false;
  std::optional<SyncTool> sync_tool;
  // Tells two opened libraries apart, also two of the same root, so a scan
  // result is installed only into the library it was started for.
  std::uint64_t generation = 0;
  // Counts edits of entries (one, many at once, imports, pack imports); a scan that ran
  // across an edit may have read a sidecar before it was written, so its
  // result is not installed and the walk is made again.
  std::uint64_t edit_serial = 0;
  // The number of the walk whose result was installed last (0: none), so a
  // scan can tell whether that result is at least as new as its own.
  std::uint64_t installed_walk = 0;
  // Set while the library holds no scan yet, from the opening on.
  std::shared_ptr<FirstRead> first_read;
};

struct LibraryStatus {
  std::string root;
  bool configured = true;
  bool initialized = false;
  std::optional<std::uint32_t> format_version;
  std::uint64_t entry_count = 0;
  std::uint64_t conflict_count = 0;
  std::uint64_t total_bytes = 0;
  std::uint32_t project_count = 0;
  std::optional<std::string> last_scan_at;
  bool watching = false;
  std::vector<Collection> collections;
  std::optional<SyncTool> sync_tool;
  // The files found so far while the library is read for the first time.
  std::optional<std::uint32_t> first_read;
  bool operator==(const LibraryStatus&) const = default;
};

// Later entries with an id already present win; the total counts every entry
// of the list.
void rebuild_entry_maps(Library& library, std::vector<IndexEntry> entries);

// Replaces the entry of the same id (or adds it) and keeps the total
// consistent; counts as an edit.
void replace_entry(Library& library, IndexEntry entry);

// Up to 64 .otf/.ttf files at most four levels below <assets>/shared/fonts,
// none of them variable fonts.
std::vector<std::filesystem::path> collect_font_files(const std::filesystem::path& assets_dir);

struct OpenInputs {
  std::filesystem::path cache_dir;
  std::filesystem::path assets_dir;
  // The user just chose this folder: it opens as it is, with or without .veltro and its library file.
  bool chosen = false;
};

// Everything of opening but the watcher: the root check, library.json, the index cache, the sync tool
// and the fonts. Blocking; no lock. An open the user did not choose needs the folder to hold .veltro;
// without it (a share not mounted leaves its mount point, empty or holding something of its own) it is
// RootInvalid, as a missing folder, and nothing is written, the cache kept. It sets nothing up: when the
// index cache says the library had its library file and only that went, the file alone is written again.
tl::expected<Library, LibraryError> open_library_state(const std::filesystem::path& root, const OpenInputs& inputs);

// The home folder is shown as "~" in the root.
LibraryStatus library_status_snapshot(const Library& library, const std::optional<std::filesystem::path>& home);

// False for a scan made from a copy of the entries that were replaced since.
bool scan_result_fits(const Library& library, const ScanResult& result);
// Installs a scan, with the sidecars it moves, and writes the index cache; the caller holds the write lock.
// A scan that does not fit is not installed. A library file that went meanwhile is written again into
// the .veltro still there.
LibraryStatus apply_scan_result(Library& library, ScanResult result,
                                const std::optional<std::filesystem::path>& home);

// Writes the index cache of the library as it is now; a failure is only logged.
void save_library_index(const Library& library);

// A copy of every entry keyed by relPath, for the next scan.
PreviousEntries previous_entries(const Library& library);

}  // namespace veltro::library
