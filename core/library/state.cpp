#include "library/state.hpp"

#include <algorithm>
#include <atomic>

#include "library/classify.hpp"
#include "library/index_cache.hpp"
#include "library/library_file.hpp"
#include "library/previous_entry.hpp"
#include "library/walk.hpp"
#include "paths/names.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> g_next_generation{1};

bool is_font_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 != 3) return false;
  const std::string ext = ascii_lower(name.substr(dot + 1));
  return ext == "otf" || ext == "ttf";
}

IndexHeader header_of(const Library& library) {
  return IndexHeader{library.root_text, library.last_scan_at, library.project_count};
}

}  // namespace

std::string entry_search_text(const IndexEntry& entry) {
  std::string text = entry.meta.title;
  text += ' ';
  text += file_name_of(entry.rel_path);
  text += ' ';
  for (std::size_t i = 0; i < entry.meta.tags.size(); ++i) {
    if (i > 0) text += ' ';
    text += entry.meta.tags[i];
  }
  text += ' ';
  text += entry.meta.notes;
  text += ' ';
  text += entry.rel_path;
  return lower_name(text);
}

void rebuild_entry_maps(Library& library, std::vector<IndexEntry> entries) {
  library.search_texts.clear();
  library.entries.clear();
  library.ids_by_path.clear();
  library.total_bytes = 0;
  for (auto& entry : entries) {
    library.total_bytes += entry.size;
    library.ids_by_path.insert_or_assign(entry.rel_path, entry.id);
    library.search_texts.insert_or_assign(entry.id, entry_search_text(entry));
    std::string id = entry.id;
    library.entries.insert_or_assign(std::move(id), std::move(entry));
  }
}

void replace_entry(Library& library, IndexEntry entry) {
  auto found = library.entries.find(entry.id);
  if (found != library.entries.end()) {
    library.total_bytes -= std::min(library.total_bytes, found->second.size);
    if (found->second.rel_path != entry.rel_path) library.ids_by_path.erase(found->second.rel_path);
  }
  library.total_bytes += entry.size;
  library.ids_by_path.insert_or_assign(entry.rel_path, entry.id);
  library.search_texts.insert_or_assign(entry.id, entry_search_text(entry));
  std::string id = entry.id;
  library.entries.insert_or_assign(std::move(id), std::move(entry));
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
    if (!is_font_name(entry.name) || path_text(entry.path).find("Variable") != std::string::npos) return true;
    fonts.push_back(entry.path);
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
  auto file = read_library_file(root);
  if (!file) return tl::unexpected(std::move(file.error()));
  library.file = std::move(*file);
  library.root_text = path_text(root);
  library.index_path = index_file_path(inputs.cache_dir, library.root_text);
  library.sync_tool = detect_sync_tool(root);
  if (auto index = load_index(library.index_path, library.root_text)) {
    library.last_scan_at = std::move(index->last_scan_at);
    library.project_count = index->project_count;
    rebuild_entry_maps(library, std::move(index->entries));
  }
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
  for (const auto& [id, entry] : library.entries) status.conflict_count += entry.conflict.has_value();
  status.total_bytes = library.total_bytes;
  status.project_count = library.project_count;
  status.last_scan_at = library.last_scan_at;
  status.watching = library.watching;
  status.sync_tool = library.sync_tool;
  return status;
}

void save_library_index(const Library& library) { save_index(library.index_path, header_of(library), library.entries); }

LibraryStatus apply_scan_result(Library& library, ScanResult result, const std::optional<fs::path>& home) {
  library.project_count = result.project_count;
  library.last_scan_at = std::move(result.scanned_at);
  auto file = read_library_file(library.root);
  library.file = file ? std::move(*file) : std::nullopt;
  library.sync_tool = detect_sync_tool(library.root);
  rebuild_entry_maps(library, std::move(result.entries));
  save_index(library.index_path, header_of(library), library.entries);
  return library_status_snapshot(library, home);
}

PreviousEntries previous_entries(const Library& library) {
  PreviousEntries previous;
  previous.reserve(library.entries.size());
  for (const auto& [id, entry] : library.entries) previous.emplace(entry.rel_path, entry);
  return previous;
}

}  // namespace veltro::library
