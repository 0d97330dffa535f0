#pragma once

// Exchange packs: a ZIP file carrying library files ("files/…"), optionally
// their sidecars ("meta/….json"), and the manifest "veltropack.json" listing
// every file with its size, SHA-256 and kind.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace veltro::library {

inline constexpr std::string_view kPackManifestName = "veltropack.json";
inline constexpr std::size_t kMaxPackZipEntries = 10016;
inline constexpr std::uint64_t kMaxPackManifestBytes = 8'388'608;
inline constexpr std::size_t kMaxPackEntries = 5000;
inline constexpr std::uint64_t kMaxPackTotalBytes = 4'294'967'296;

struct PackEntry {
  std::string rel_path;
  std::uint64_t size = 0;
  std::string sha256;
  std::string kind;
  bool operator==(const PackEntry&) const = default;
};

struct PackManifest {
  std::uint32_t format_version = 1;
  std::string title;
  std::string created_by;
  std::string created_at;
  std::string app_version;
  std::vector<PackEntry> entries;
  bool operator==(const PackManifest&) const = default;
};

enum class PackEntryState : std::uint8_t { New, Identical, Conflict };
std::string_view pack_entry_state_json(PackEntryState state);

// Progress of pack export and import on the command's channel.
struct PackEvent {
  enum class Type : std::uint8_t { Started, Progress, Finished } type = Type::Progress;
  std::string job_id;       // Started
  std::uint32_t done = 0;   // Progress
  std::uint32_t total = 0;  // Started, Progress
  bool operator==(const PackEvent&) const = default;
};
// Compact JSON, keys in the order "type", then "jobId"/"done", "total".
std::string pack_event_json(const PackEvent& event);

// Whether the path's extension (after the last "." of the file name, not its
// first character; ASCII letters lowered) is one packs may carry.
bool is_allowed_pack_file(std::string_view path);

// Pretty JSON with a two-space indent, keys in the manifest's order.
std::string write_pack_manifest(const PackManifest& manifest);
json::ReadResult<PackManifest> parse_pack_manifest(std::string_view text);

}  // namespace veltro::library
