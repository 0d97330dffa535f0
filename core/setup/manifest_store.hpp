#pragma once

// The setup folder as a store of manifests, journals and backups, and the two
// views built on it: the record of one applied setup and the state of every
// scope of a pack. Nothing is cached; every call reads the folder anew, and
// the readers rely on files being replaced whole.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/app_error.hpp"
#include "error/core_error.hpp"
#include "json/writer.hpp"
#include "setup/manifest.hpp"
#include "setup/pack.hpp"
#include "setup/scope.hpp"

namespace veltro {

struct SetupRecordFailure {
  std::string target;      // display form of the failed target's path
  AppError error;
};

struct SetupRecord {
  std::string setup_id;
  std::string pack_id;
  std::optional<std::string> program_id;
  std::string scope_id;
  std::string pack_version;
  std::vector<std::string> components;
  // What the setup changed something in. The answer of an apply that changed
  // nothing carries the newest setup's record with this empty.
  std::vector<std::string> components_changed;
  std::string applied_at;
  SetupRecordStatus status = SetupRecordStatus::Applied;
  std::uint32_t files_written = 0;
  std::uint32_t backups_taken = 0;
  bool undo_available = false;
  std::vector<SetupRecordFailure> failures;
};

enum class ScopeStatus : std::uint8_t { NotApplied, Applied, Outdated, Partial, Unsupported };
inline constexpr std::array<std::string_view, 5> kScopeStatusNames = {"notApplied", "applied", "outdated",
                                                                       "partial", "unsupported"};

struct SetupScopeStatus {
  std::string scope_id;
  ScopeKind scope_kind = ScopeKind::UserProfile;
  std::vector<std::string> components_applied;
  std::vector<std::string> target_roots;
  std::vector<std::string> installation_ids;
  ScopeStatus status = ScopeStatus::NotApplied;
  std::optional<SetupRecord> record;
};

struct PackStatus {
  std::string pack_id;
  std::optional<std::string> program_id;
  std::string title;
  std::string pack_version;
  std::vector<std::string> requires_packs;
  std::vector<SetupScopeStatus> scopes;
};

// Every readable manifest of setup_dir/"manifests" (name ending exactly in
// ".json"), in setup order; unreadable ones are left out silently.
std::vector<Manifest> list_manifests(const std::filesystem::path& setup_dir);

// An invalid id or a missing file gives none; a read or parse failure its IoError.
tl::expected<std::optional<Manifest>, IoError> load_manifest(const std::filesystem::path& setup_dir,
                                                             std::string_view setup_id);

// The larger of `now_ms` (milliseconds since 1970) and the highest stored
// sequence plus 1 (1 without manifests).
std::uint64_t next_setup_sequence(const std::filesystem::path& setup_dir, std::uint64_t now_ms);
std::uint64_t next_setup_sequence(const std::filesystem::path& setup_dir);

// Both ignore every failure.
void remove_setup_backups(const std::filesystem::path& setup_dir, std::string_view setup_id);
void remove_journal(const std::filesystem::path& setup_dir, std::string_view setup_id);

// The newest manifest of the pack and scope that is not undone.
std::optional<Manifest> find_latest_manifest(const std::filesystem::path& setup_dir, std::string_view pack_id,
                                             std::string_view scope_id);
std::optional<Manifest> newest_active_manifest(const std::vector<Manifest>& manifests, std::string_view pack_id,
                                               std::string_view scope_id);

// `newest`: the manifest is the newest active setup of its scope. Paths of
// failures are shown against `home`.
SetupRecord manifest_to_record(const Manifest& manifest, bool newest,
                               const std::optional<std::filesystem::path>& home);

PackStatus setup_pack_status(const SetupPack& pack, const std::vector<ResolvedScope>& scopes,
                             const std::filesystem::path& setup_dir,
                             const std::optional<std::filesystem::path>& home);

// Compact JSON, keys in the fixed order.
void write_setup_record(json::Writer& writer, const SetupRecord& record);
std::string serialize_setup_record(const SetupRecord& record);
void write_pack_status(json::Writer& writer, const PackStatus& status);
std::string serialize_pack_status(const PackStatus& status);

// SemVer order with the build metadata deciding last; none when either text
// is no SemVer version.
std::optional<std::strong_ordering> compare_pack_versions(std::string_view a, std::string_view b);

}  // namespace veltro
