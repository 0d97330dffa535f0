/*
 * Opens a library into memory, takes in edits and scan results, and derives from it the status and
 * the input of the next scan. Opening fills the entries from the index cache, so they are there
 * before a scan has run. previous_entries copies them together with the store's version, and
 * apply_scan_result installs a result only while that version still holds. The byte total is kept
 * beside the entries, so code that changes them here has to update both.
 */
#include "library/state.hpp"

#include <algorithm>
#include <atomic>

#include <spdlog/spdlog.h>

#include "library/index_cache.hpp"
#include "library/library_file.hpp"
#include "library/previous_entry.hpp"
#include "library/root_init.hpp"
#include "library/walk.hpp"
#include "paths/names.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

// Shared by all libraries of the process. It starts at 1, so the default generation 0 does not
// match an opened library.
std::atomic<std::uint64_t> g_next_generation{1};

// Takes exactly three characters after the last dot, in any case: "Body.TTF" has 8 characters with
// the dot at 4, and 8 - 4 - 1 = 3. A name such as ".otf" has nothing before its dot and is
// refused.
bool is_font_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 != 3) return false;
  const std::string ext = ascii_lower(name.substr(dot + 1));
  return ext == "otf" || ext == "ttf";
}

// The last value records whether the library has its file; on the next open it tells a library
// file that went from one that was never there.
IndexHeader header_of(const Library& library) {
  return IndexHeader{library.root_text, library.last_scan_at, library.project_count,
                     library.file.has_value()};
}

// The library file went while the library was open, its .veltro still there:
// it is written again from memory, collections and all. Were it dropped, the
// library would count as one that never had one. A folder without .veltro
// gets nothing: it is not this library.
void restore_library_file(const Library& library) {
  if (!holds_app_folder(library.root)) {
    spdlog::warn("library: {} fehlt mitsamt seinem Ordner und wird nicht neu angelegt",
                 path_text(library_file_path(library.root)));
    return;
  }
  // The caller makes sure `library.file` is set before it is dereferenced here.
  if (auto written = write_library_file(library_file_path(library.root), *library.file); !written) {
    spdlog::warn("library: die Bibliotheksdatei ließ sich nicht neu schreiben: {}", io_error_text(written.error()));
  }
}

}  // namespace

void rebuild_entry_maps(Library& library, std::vector<IndexEntry> entries) {
  // The old entries go first, so they never lie beside the new ones.
  library.entries = EntryStore();
  library.total_bytes = 0;
  // Summed before the list is moved into the store below.
  for (const auto& entry : entries) library.total_bytes += entry.size;
  library.entries = EntryStore(std::move(entries));
}

void replace_entry(Library& library, IndexEntry entry) {
  if (const IndexEntry* found = library.entries.find(entry.id)) {
    // Takes the old size out before the new one is added: a total of 300 with 100 replaced by 40
    // ends at 240. The minimum keeps the unsigned total from wrapping below zero.
    library.total_bytes -= std::min(library.total_bytes, found->size);
  }
  library.total_bytes += entry.size;
  library.entries.put(std::move(entry));
  ++library.edit_serial;
}

std::vector<fs::path> collect_font_files(const fs::path& assets_dir) {
  std::vector<fs::path> fonts;
  WalkOptions options;
  options.max_depth = 3;  // four levels of entries below the font folder
  walk_folder(assets_dir / "shared" / "fonts", options, [&](const WalkEntry& entry) {
    if (entry.is_dir || entry.is_link) return true;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(entry.path, ec))) return true;
    // "Variable" is looked for in the whole path, so a folder of that name rules out the fonts in
    // it as well.
    if (!is_font_name(entry.name) || path_text(entry.path).find("Variable") != std::string::npos) return true;
    fonts.push_back(entry.path);
    // False ends the walk: after the 64th font the size is no longer below the limit.
    return fonts.size() < kMaxFontFiles;
  });
  return fonts;
}

tl::expected<Library, LibraryError> open_library_state(const fs::path& root, const OpenInputs& inputs) {
  Library library;
  library.root = root;
  library.thumbnail_dir = inputs.cache_dir / kThumbsFolder;
  std::error_code ec;
  const auto status = fs::status(root, ec);
  if (ec || !fs::is_directory(status)) {
    return tl::unexpected(LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
  }
  const bool app_folder = holds_app_folder(root);
  if (!app_folder && !inputs.chosen) {
    return tl::unexpected(LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
  }
  library.chosen_bare = !app_folder;
  auto file = read_library_file(root);
  if (!file) return tl::unexpected(std::move(file.error()));
  library.file = std::move(*file);
  library.root_text = path_text(root);
  library.index_path = index_file_path(inputs.cache_dir, library.root_text);
  // Loaded before the missing library file is dealt with, since its `initialized` flag is what
  // shows that there once was one.
  auto index = load_index(library.index_path, library.root_text);
  if (index && index->initialized && !library.file && !inputs.chosen) {
    // Only the library file went: written again; the sidecars with their
    // tags stay where they are, and nothing else is set up.
    if (auto made = ensure_library_file(root); !made) return tl::unexpected(std::move(made.error()));
    // Read back from disk, so memory holds what the new file says.
    auto again = read_library_file(root);
    if (!again) return tl::unexpected(std::move(again.error()));
    library.file = std::move(*again);
  }
  library.sync_tool = detect_sync_tool(root);
  if (index) {
    library.last_scan_at = std::move(index->last_scan_at);
    library.project_count = index->project_count;
    rebuild_entry_maps(library, std::move(index->entries));
  }
  index.reset();
  // Without an index, or with one saved before any scan, the status can report how many files the
  // first walk has found.
  if (!library.last_scan_at) library.first_read = std::make_shared<FirstRead>();
  library.font_files = collect_font_files(inputs.assets_dir);
  library.generation = g_next_generation.fetch_add(1);
  return library;
}

LibraryStatus library_status_snapshot(const Library& library, const std::optional<fs::path>& home) {
  LibraryStatus status;
  status.root = display_path(library.root, home);
  status.configured = true;
  status.initialized = library.file.has_value();
  if (library.file) {
    status.format_version = library.file->format_version;
    status.collections = library.file->collections;
  }
  status.entry_count = library.entries.size();
  for (const auto& entry : library.entries) status.conflict_count += entry.conflict.has_value();
  status.total_bytes = library.total_bytes;
  status.project_count = library.project_count;
  status.last_scan_at = library.last_scan_at;
  status.watching = library.watching;
  status.sync_tool = library.sync_tool;
  // The count is left out once a scan has been installed or the first walk has failed.
  if (!library.last_scan_at && library.first_read && !library.first_read->ended.load()) {
    status.first_read = library.first_read->found.load();
  }
  return status;
}

void save_library_index(const Library& library) { save_index(library.index_path, header_of(library), library.entries); }

// Version 0 marks a result that brings the full list of entries and fits any store. Any other
// number is the store version its kept positions refer to: a result based on 7 no longer fits a
// store at 8.
bool scan_result_fits(const Library& library, const ScanResult& result) {
  return result.base_version == 0 || result.base_version == library.entries.version();
}

LibraryStatus apply_scan_result(Library& library, ScanResult result, const std::optional<fs::path>& home) {
  // Positions into another store would keep the wrong entries.
  if (!scan_result_fits(library, result)) {
    spdlog::error("library: a rescan made from an older index was not installed");
    return library_status_snapshot(library, home);
  }
  // Has to run while `result` still holds its entries; they are moved out further down.
  move_sidecars(library.root, result);
  library.project_count = result.project_count;
  library.last_scan_at = std::move(result.scanned_at);
  // A bare folder the user chose becomes a library like any once it holds .veltro.
  if (library.chosen_bare && holds_app_folder(library.root)) library.chosen_bare = false;
  auto file = read_library_file(library.root);
  // The read worked but found no file, while memory still has one: memory is kept and written out.
  // Otherwise what was read replaces it, so changes made on disk are picked up.
  if (file && !*file && library.file) {
    restore_library_file(library);
  } else {
    library.file = file ? std::move(*file) : std::nullopt;
  }
  library.sync_tool = detect_sync_tool(library.root);
  if (result.base_version == 0) {
    rebuild_entry_maps(library, std::move(result.entries));
  } else {
    // `kept` holds positions in the present store, which is why the fit was checked first and
    // nothing may change the entries in between.
    library.entries.apply_scan(result.kept, std::move(result.changed));
    library.total_bytes = 0;
    for (const auto& entry : library.entries) library.total_bytes += entry.size;
  }
  // Comes last, as the header is built from the scan time, project count and library file set
  // above.
  save_index(library.index_path, header_of(library), library.entries);
  return library_status_snapshot(library, home);
}

PreviousEntries previous_entries(const Library& library) {
  PreviousEntries previous;
  std::size_t text_bytes = 0;
  for (const auto& entry : library.entries) {
    // Adds up the text first so that room is reserved once: a path of 12, an id of 36 and a hash
    // of 64 characters count 112, without the hash 48.
    text_bytes +=
        entry.rel_path.size() + entry.id.size() + (entry.content_sha256 ? entry.content_sha256->size() : 0);
  }
  previous.reserve(library.entries.size(), text_bytes);
  // Lets the result of a scan be checked against the store it started from, since the positions
  // stored below mean nothing in another version.
  previous.set_store_version(library.entries.version());
  for (auto at = library.entries.begin(); at != library.entries.end(); ++at) {
    previous.emplace(at->rel_path, *at, at.position());
  }
  return previous;
}

}  // namespace veltro::library
