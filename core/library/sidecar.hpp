#pragma once

// One metadata sidecar per library file below <root>/.veltro/meta, named by
// the file's relative path with ".json" appended.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "library/model.hpp"

namespace veltro::library {

inline constexpr std::string_view kMetaFolder = "meta";
inline constexpr std::string_view kNewerSidecarReason = "Die Begleitdatei stammt von einer neueren App-Version";

// <root>/.veltro/meta/<relPath>.json; built only, nothing checked.
std::filesystem::path sidecar_path(const std::filesystem::path& root, std::string_view rel_path);
std::filesystem::path sidecar_folder(const std::filesystem::path& root);

json::ReadResult<SidecarFile> deserialize_sidecar_file(std::string_view bytes);
std::string serialize_sidecar_file(const SidecarFile& sidecar);

// None when the file does not exist; Io (read, the path) when it cannot be
// read or decoded, or when its last component is a link. The version is not
// looked at.
tl::expected<std::optional<SidecarFile>, IoError> read_sidecar(const std::filesystem::path& path);

// What one scan learnt about the sidecar folders: whether each is free of
// links (checked once per folder, not per component and file) and which
// sidecars it holds (listed once, so a file without sidecar costs no open).
class SidecarFolders {
 public:
  explicit SidecarFolders(std::filesystem::path root) : root_(std::move(root)) {}
  // True when no component from the root down to the folder of the sidecar
  // of `rel_path` is a link or junction.
  bool plain(std::string_view rel_path);
  // False when the folder's listing holds no sidecar for `rel_path`.
  bool listed(std::string_view rel_path);

 private:
  // Looked up by views, so a file costs no copy of its folder or name.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct Folder {
    bool plain = false;
    std::unordered_set<std::string, TextHash, std::equal_to<>> names;  // of the files, without ".json"
  };
  const Folder& folder_of(std::string_view rel_path);

  std::filesystem::path root_;
  std::unordered_map<std::string, Folder, TextHash, std::equal_to<>> known_;
};

// The sidecar as the scan uses it: none when missing, unreadable (logged as
// "Begleitdatei {} unlesbar: {}"), reached through a link below the root, or
// of a newer format version (silently).
std::optional<SidecarFile> load_sidecar(const std::filesystem::path& root, std::string_view rel_path,
                                        SidecarFolders* folders = nullptr);

// The sidecar of `rel_path` as it is on disk now, for an edit to build on:
// another installation on the same folder may have written it since this one
// read it. None when there is none, or when a link is on the way (the write
// then refuses). Io (read, its path) when it cannot be read or decoded, and
// InvalidInput "sidecar" when a newer program wrote it; either stays on disk
// as it is, never replaced by an older copy.
tl::expected<std::optional<SidecarFile>, LibraryError> read_sidecar_for_edit(const std::filesystem::path& root,
                                                                             std::string_view rel_path);

// Writes atomically below the root without following links. Refuses to
// replace a sidecar of a newer format version: InvalidInput "sidecar".
tl::expected<void, LibraryError> write_sidecar(const std::filesystem::path& root, std::string_view rel_path,
                                               const SidecarFile& sidecar);

SidecarFile sidecar_file_from_meta(std::string id, SidecarMeta meta, std::optional<std::string> content_sha256);

}  // namespace veltro::library
