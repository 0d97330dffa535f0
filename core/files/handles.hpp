#pragma once

// File handles: opaque ids for files on the user's disk that travel between
// the back end and the front end. The registry maps each id to the absolute
// path it was registered with; previewable images also get a vxfile URL.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace veltro {

// Where a handle came from; JSON values in this order.
enum class FileSource : std::uint8_t { Dialog, Drop, Library, Project, Export, Sample };

std::string_view file_source_json(FileSource source);
std::optional<FileSource> file_source_from_json(std::string_view text);

// The oldest handles are dropped beyond this many.
inline constexpr std::size_t kMaxFileHandles = 1000;

// One registered file as the front end sees it.
struct FileHandleInfo {
  std::string id;
  std::string name;
  std::string display_path;
  std::uint64_t size = 0;
  std::string mime;
  std::optional<std::string> url;  // only for previewable types
  FileSource source = FileSource::Dialog;

  bool operator==(const FileHandleInfo&) const = default;
};

// The stored half of a handle: the path exactly as given, and its origin.
struct FileHandleEntry {
  std::filesystem::path path;
  FileSource source = FileSource::Dialog;
};

// In memory only; empty at every start. One mutex guards the queue and the map.
class FileHandleRegistry {
 public:
  // Adds the handle and drops the oldest while more than kMaxFileHandles exist.
  void insert(std::string id, FileHandleEntry entry);
  // The registered path; none when never registered or already dropped.
  std::optional<std::filesystem::path> lookup(std::string_view id) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> order_;  // oldest first
  std::unordered_map<std::string, FileHandleEntry> entries_;
};

// Reads the file's metadata (following links), its MIME type and the display
// path, then registers a fresh id. A file whose metadata cannot be read fails
// with IoError op Read on `path` and registers nothing.
Result<FileHandleInfo> register_file_handle(FileHandleRegistry& registry, const std::filesystem::path& path,
                                            FileSource source);

std::optional<std::filesystem::path> lookup_file_handle(const FileHandleRegistry& registry,
                                                        std::string_view id);

// URL path encoding of an id or a "/"-separated relative path: leading "/"
// dropped, [A-Za-z0-9-._~/] kept, every other byte as %XX (upper-case hex).
std::string percent_encode_path(std::string_view text);

// The vxfile URL of a handle id.
std::string vxfile_url(std::string_view id);

// Compact JSON with the keys id, name, displayPath, size, mime, url, source.
std::string file_handle_info_json(const FileHandleInfo& info);
// The same object in the writer's style, for records that embed a handle.
void write_file_handle_info(json::Writer& writer, const FileHandleInfo& info);
// As a value tree (keys then come out in byte order, for event payloads).
nlohmann::json file_handle_info_to_value(const FileHandleInfo& info);
// Reads one object: all keys but url required, url missing or null means none,
// a repeated key fails, unknown keys are skipped.
json::ReadResult<FileHandleInfo> read_file_handle_info(json::Reader& reader);

}  // namespace veltro
