#pragma once

// The two files of a setup below the setup folder: the manifest, kept for good
// ("manifests/{id}.json"), and the journal of an apply in progress
// ("journal/{id}.json"). Both are pretty JSON with every member present in a
// fixed order, written whole through write_atomic so a reader sees the old or
// the new file, never a half-written one.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "setup/entries.hpp"

namespace veltro {

enum class SetupRecordStatus : std::uint8_t { Applied, Partial, Undone };
inline constexpr std::array<std::string_view, 3> kSetupRecordStatusNames = {"applied", "partial", "undone"};
inline std::string_view setup_record_status_name(SetupRecordStatus s) {
  return kSetupRecordStatusNames[static_cast<std::size_t>(s)];
}

enum class JournalState : std::uint8_t { Applying, Undoing };
inline constexpr std::array<std::string_view, 2> kJournalStateNames = {"applying", "undoing"};

// Folder of each target root; std::map keeps RootKind order.
using SetupRoots = std::map<RootKind, std::string>;

struct Manifest {
  std::uint32_t format_version = 1;  // read without any version check
  std::string setup_id;
  std::string pack_id;
  std::optional<std::string> program_id;
  std::string pack_version;
  std::string scope_id;
  ScopeKind scope_kind = ScopeKind::UserProfile;
  SetupRoots roots;
  std::string applied_at;
  SetupRecordStatus status = SetupRecordStatus::Applied;
  std::vector<std::string> components;
  std::vector<ManifestEntry> entries;
  std::vector<FontEntry> fonts;
  std::vector<ActionEntry> actions;
  std::vector<FailureEntry> failures;
  std::optional<std::string> undone_at;
  std::uint64_t sequence = 0;
  // The components in which the setup wrote, registered or installed
  // something, in pack order; none in manifests written before it was kept.
  std::optional<std::vector<std::string>> components_changed;
  bool operator==(const Manifest&) const = default;
};

struct SetupJournal {
  JournalState state = JournalState::Applying;
  std::string setup_id;
  std::vector<ManifestEntry> entries;
  std::vector<FontEntry> fonts;
  SetupRoots roots;
  // Which pack and scope the apply was for, so that a later apply of the same
  // pair finds what an unfinished one left; empty in journals written before.
  std::string pack_id;
  std::string scope_id;
  bool operator==(const SetupJournal&) const = default;
};

// setup_dir/"manifests"|"journal"/{stem}.json, the stem by setup_id_stem.
std::filesystem::path manifest_path(const std::filesystem::path& setup_dir, std::string_view setup_id);
std::filesystem::path journal_path(const std::filesystem::path& setup_dir, std::string_view setup_id);

// The file texts, ending in one line feed.
std::string manifest_text(const Manifest& manifest);
std::string journal_text(const SetupJournal& journal);

// Strict reading of one document (unknown keys skipped, duplicates and
// missing required keys refused).
json::ReadResult<Manifest> parse_manifest(std::string_view text);
json::ReadResult<SetupJournal> parse_journal(std::string_view text);

// A missing file gives none; another read failure or a parse failure gives an
// IoError with the operation read and the path.
tl::expected<std::optional<Manifest>, IoError> read_manifest_file(const std::filesystem::path& path);

tl::expected<void, IoError> serialize_setup_manifest(const std::filesystem::path& setup_dir,
                                                     const Manifest& manifest);
tl::expected<void, IoError> write_journal(const std::filesystem::path& setup_dir, const SetupJournal& journal);

// Member writers shared by both files.
void write_roots_field(json::Writer& writer, const SetupRoots& roots);
void write_status_field(json::Writer& writer, SetupRecordStatus status);

// Stable, ascending by sequence, then appliedAt, then setupId (bytes).
void sort_manifests(std::vector<Manifest>& manifests);

}  // namespace veltro
