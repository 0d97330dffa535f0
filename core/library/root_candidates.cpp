/*
 * Judges a folder as a library root. detect_sync_tool looks for marker names first and falls back
 * to the path's wording, while probe_library_root runs its checks in a fixed order and returns at
 * the first that fails. The small helpers report file-system errors as a plain no, so a folder
 * that cannot be read shows no markers.
 */
#include "library/root_candidates.hpp"

#include <array>

#include "paths/names.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

// Indexed by the numeric value of SyncTool, so the order must follow the enum: Nextcloud is 1 and
// finds "nextcloud".
constexpr std::array<std::string_view, 7> kSyncToolNames = {"syncthing", "nextcloud", "dropbox", "googleDrive",
                                                            "oneDrive",  "iCloud",    "unknown"};

bool exists_in(const fs::path& root, std::string_view name) {
  std::error_code ec;
  const auto status = fs::status(root / name, ec);
  return !ec && fs::exists(status);
}

bool listing_has_prefix(const fs::path& root, std::string_view prefix) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    if (path_text(it->path().filename()).starts_with(prefix)) return true;
  }
  return false;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto word : words) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// A path that cannot be resolved, such as an application folder not created yet, is compared as it
// was given.
fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  auto canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// Whole components: /a/bc does not lie inside /a/b.
bool is_inside(const fs::path& path, const fs::path& folder) {
  // The folder itself counts as inside, since the walk ends once all its components have matched.
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
    ++p;
  }
  return true;
}

bool can_create_file_in(const fs::path& root) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    auto name = detail::random_temp_name();
    // The shared random name carries the temporary-file prefix; the probe has its own.
    const auto probe = root / (".veltro-probe-" + name.substr(name.size() - kTempNameRandomChars));
    const int fd = open_file_create_new(probe);
    if (fd >= 0) {
      close_fd(fd);
      std::error_code ec;
      fs::remove(probe, ec);
      return true;
    }
    // Only a name already taken is worth another try; any other error means the folder takes no
    // new file.
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

std::string_view sync_tool_json(SyncTool tool) { return kSyncToolNames[static_cast<std::size_t>(tool)]; }

std::optional<SyncTool> detect_sync_tool(const fs::path& root) {
  // The order decides when several markers are present: a root with both .stfolder and .dropbox is
  // reported as Syncthing.
  if (exists_in(root, ".stfolder") || exists_in(root, ".stignore")) return SyncTool::Syncthing;
  if (exists_in(root, ".dropbox") || exists_in(root, ".dropbox.cache")) return SyncTool::Dropbox;
  if (exists_in(root, ".owncloudsync.log")) return SyncTool::Nextcloud;
  for (std::string_view prefix : {".sync_", "._sync_", ".csync_journal"}) {
    if (listing_has_prefix(root, prefix)) return SyncTool::Nextcloud;
  }
  if (exists_in(root, ".tmp.drivedownload") || exists_in(root, ".tmp.driveupload")) return SyncTool::GoogleDrive;
  const std::string lower = unicode_lower(path_text(root));
  // The separator ties the word to the start of a folder name: "/home/u/OneDrive - Work/lib"
  // matches once lowered, "/home/u/myonedrive" does not.
  if (contains_any(lower, {"/onedrive", "\\onedrive"})) return SyncTool::OneDrive;
  if (contains_any(lower, {"mobile documents", "icloud drive", "iclouddrive"})) return SyncTool::ICloud;
  if (contains_any(lower, {"/google drive", "\\google drive", "googledrive"})) return SyncTool::GoogleDrive;
  return std::nullopt;
}

std::optional<LibraryError> probe_library_root(const fs::path& root, const AppFolders& folders, Os os,
                                               const std::vector<fs::path>& program_files) {
  auto invalid = [](RootInvalidReason reason) { return LibraryError{LibraryError::RootInvalid{reason}}; };
  std::error_code ec;
  const auto status = fs::status(root, ec);
  if (ec || !fs::is_directory(status)) return invalid(RootInvalidReason::NotADirectory);
  if (is_system_dir(root, os, program_files)) return invalid(RootInvalidReason::SystemDirectory);
  // Both sides are resolved before comparing, so a link into an application folder is recognised
  // as lying inside it.
  const auto canonical_root = canonical_or_same(root);
  for (const fs::path* folder : {&folders.data, &folders.cache, &folders.config, &folders.logs}) {
    // An empty path has no components, so is_inside would answer true for every root.
    if (folder->empty()) continue;
    if (is_inside(canonical_root, canonical_or_same(*folder))) return invalid(RootInvalidReason::InsideAppData);
  }
  // Last because it writes to the folder: a root refused by an earlier check is left untouched.
  if (!can_create_file_in(root)) return invalid(RootInvalidReason::NotWritable);
  return std::nullopt;
}

std::vector<Collection> default_collections() {
  return {{"nebelbank", "Nebelbank", "#0b0b0a"}, {"sandstein", "Sandstein", "#1f2bd0"},
          {"kupfer", "Kupfer-Salon", "#c9a03f"}};
}

}  // namespace veltro::library
