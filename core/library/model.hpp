#pragma once

// The records of the asset library: the library file and its collections,
// the per-file sidecars with their metadata, and the indexed entries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/preview_problem.hpp"
#include "printcheck/meta.hpp"

namespace veltro::library {

// The newest format of library.json and of the sidecars this program knows.
inline constexpr std::uint32_t kFormatVersion = 1;

struct Collection {
  std::string id;
  std::string name;
  std::string hex;
  bool operator==(const Collection&) const = default;
};

struct LibraryFile {
  std::uint32_t format_version = kFormatVersion;
  std::string name;
  std::vector<Collection> collections;
  std::string created_at;
  bool operator==(const LibraryFile&) const = default;
};

enum class MetaStatus : std::uint8_t { Draft, Approved, Archived };
std::string_view meta_status_json(MetaStatus status);

struct SidecarMeta {
  std::string title;
  std::vector<std::string> tags;
  std::optional<std::string> collection;
  std::string author;
  MetaStatus status = MetaStatus::Draft;
  std::string notes;
  std::vector<std::string> colors;
  std::optional<std::string> print_profile_id;
  std::vector<std::string> garment_color_ids;
  std::string created_at;
  std::string updated_at;
  bool operator==(const SidecarMeta&) const = default;
};

struct SidecarFile {
  std::uint32_t format_version = kFormatVersion;
  std::string id;
  SidecarMeta meta;
  std::optional<std::string> content_sha256;
  bool operator==(const SidecarFile&) const = default;
};

// Order matters: the "kind" listing sorts by it.
enum class LibraryKind : std::uint8_t { Image, Vector, Model3d, Video, Audio, Font, Palette, Document, Other };
std::string_view library_kind_json(LibraryKind kind);
inline constexpr std::size_t kLibraryKindCount = 9;

// A copy that a sync tool made after an edit conflict.
struct LibraryConflict {
  std::optional<std::string> original_rel_path;
  bool operator==(const LibraryConflict&) const = default;
};

// What the image decoders read from a picture's header: its colour mode, or
// the problem that keeps them from reading a picture (never a failed read).
struct PictureFacts {
  std::optional<ColorMode> color_mode;
  std::optional<PreviewProblem> problem;
  bool operator==(const PictureFacts&) const = default;
};

struct IndexEntry {
  std::string id;
  LibraryKind kind = LibraryKind::Other;
  std::string rel_path;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;
  std::optional<std::uint32_t> width_px;
  std::optional<std::uint32_t> height_px;
  std::optional<std::string> project_id;
  SidecarMeta meta;
  bool sidecar_missing = true;
  std::optional<LibraryConflict> conflict;
  std::optional<std::string> content_sha256;
  // Pictures only; none until the scan has read the header.
  std::optional<PictureFacts> picture;
  bool operator==(const IndexEntry&) const = default;
};

struct IndexFile {
  std::uint32_t format = 1;
  std::string root;
  std::optional<std::string> last_scan_at;
  std::uint32_t project_count = 0;
  bool initialized = false;  // false in a file that does not say
  std::vector<IndexEntry> entries;
  bool operator==(const IndexFile&) const = default;
};

// The sidecar of a file that went, found by content on a file that has
// none; the scan's entry of that file already holds it.
struct SidecarMove {
  std::string rel_path;       // the file that receives it
  std::string from_rel_path;  // the file it described
  SidecarFile sidecar;        // as the scan read it
  std::string updated_at;     // of the moved copy
  IndexEntry unattached;      // the entry as the walk found it
};

// A scan from a copy of the open store (see PreviousEntries::store_version)
// hands back the store positions of the entries it found unchanged and only
// the other entries, so a rescan never holds a second full set. Any other
// scan hands back every entry in `entries`.
struct ScanResult {
  std::vector<IndexEntry> entries;  // full scan only; sorted by relPath bytes
  std::string scanned_at;
  std::uint32_t project_count = 0;
  std::uint64_t base_version = 0;                // the store's version; 0 for a full scan
  std::vector<std::uint32_t> kept;               // store positions, in relPath order
  std::vector<std::vector<IndexEntry>> changed;  // per scan thread, each sorted by relPath bytes
  // Written on disk only when the result is installed (move_sidecars).
  std::vector<SidecarMove> moved_sidecars;

  std::size_t entry_count() const {
    std::size_t count = entries.size() + kept.size();
    for (const auto& part : changed) count += part.size();
    return count;
  }
};

}  // namespace veltro::library
