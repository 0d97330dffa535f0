#pragma once

// The records a setup leaves behind for every change it made (files written,
// fonts registered, outside programs run, targets that failed), the scope
// kinds, and how setup ids become file names. The manifest and the journal
// hold these records in their lists; history, undo and crash roll-back read
// them back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"  // RootKind and its names
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace veltro {

enum class ScopeKind : std::uint8_t { UserProfile, PortableInstall, FlatpakProfile, SnapProfile, UserFonts };

inline constexpr std::array<std::string_view, 5> kScopeKindNames = {"userProfile", "portableInstall",
                                                                     "flatpakProfile", "snapProfile", "userFonts"};
// The second, fixed spelling that goes into the text a scope id is hashed from.
inline constexpr std::array<std::string_view, 5> kScopeKindVariants = {"UserProfile", "PortableInstall",
                                                                        "FlatpakProfile", "SnapProfile", "UserFonts"};

enum class EntryOp : std::uint8_t { Create, Update, Overwrite, KeepBoth };

inline constexpr std::array<std::string_view, 4> kEntryOpNames = {"create", "update", "overwrite", "keepBoth"};

inline std::string_view scope_kind_name(ScopeKind kind) { return kScopeKindNames[static_cast<std::size_t>(kind)]; }
inline std::string_view scope_kind_variant(ScopeKind kind) {
  return kScopeKindVariants[static_cast<std::size_t>(kind)];
}
inline std::string_view entry_op_name(EntryOp op) { return kEntryOpNames[static_cast<std::size_t>(op)]; }
inline std::string_view root_kind_name(RootKind root) { return catalog_name(root); }

// The saved copy of a file that an update or overwrite replaced; rel is below
// the setup folder.
struct BackupRef {
  std::string rel;
  std::string sha256;
  bool operator==(const BackupRef&) const = default;
};

struct ManifestEntry {
  std::string component;
  RootKind root = RootKind::KritaResources;
  std::string rel;
  EntryOp op = EntryOp::Create;
  std::string sha256;  // of exactly the bytes written
  std::uint64_t bytes = 0;
  std::optional<BackupRef> backup;
  bool operator==(const ManifestEntry&) const = default;
};

struct FontEntry {
  RootKind root = RootKind::UserFonts;
  std::string rel;
  std::string display_name;
  std::optional<std::string> registry_name;
  bool operator==(const FontEntry&) const = default;
};

struct ActionEntry {
  std::string kind;  // "blenderExtensionInstall"
  std::string sha256;
  std::optional<std::int32_t> exit_code;
  std::optional<std::string> exe;
  std::optional<std::string> package;
  bool operator==(const ActionEntry&) const = default;
};

// The message starts with "permission: " or "io: " for file and font
// failures; the history turns those prefixes into error kinds.
struct FailureEntry {
  RootKind root = RootKind::KritaResources;
  std::string rel;
  std::string message;
  bool operator==(const FailureEntry&) const = default;
};

// --- Readers ------------------------------------------------------------------
// Each element is an object (any member order, unknown keys skipped) or an
// array of its values in table order. The first bad element fails the list.
json::ReadResult<std::vector<ManifestEntry>> read_manifest_entries(json::Reader& reader);
json::ReadResult<std::vector<FontEntry>> read_font_entries(json::Reader& reader);
json::ReadResult<std::vector<ActionEntry>> read_action_entries(json::Reader& reader);
json::ReadResult<std::vector<FailureEntry>> read_failure_entries(json::Reader& reader);

// Enumeration values: the name as a string or {"name": null}; exact case.
json::ReadResult<RootKind> deserialize_root_kind(json::Reader& reader);
json::ReadResult<EntryOp> read_entry_op(json::Reader& reader);
json::ReadResult<ScopeKind> read_scope_kind(json::Reader& reader);

// A name text; the error is the unknown-variant message.
tl::expected<RootKind, std::string> match_root_kind(std::string_view name);
tl::expected<EntryOp, std::string> match_entry_op(std::string_view name);
tl::expected<ScopeKind, std::string> match_scope_kind(std::string_view name);

json::ReadResult<std::optional<BackupRef>> read_optional_backup_ref(json::Reader& reader);
json::ReadResult<std::optional<std::int32_t>> read_optional_exit_code(json::Reader& reader);

// --- Writers --------------------------------------------------------------------
// The member with its list, every record member present (absent values as null).
void write_root_kind(json::Writer& writer, RootKind root);  // the member "root"
void write_entries_field(json::Writer& writer, const std::vector<ManifestEntry>& entries);
void write_fonts_field(json::Writer& writer, const std::vector<FontEntry>& fonts);
void write_actions_field(json::Writer& writer, const std::vector<ActionEntry>& actions);
void write_failures_field(json::Writer& writer, const std::vector<FailureEntry>& failures);

// --- Setup ids as file names ----------------------------------------------------
// 1 to 64 bytes of ASCII letters, digits, "-" and "_".
bool is_valid_setup_id(std::string_view setup_id);
// The id when valid, "_ungueltig" otherwise.
std::string setup_id_stem(std::string_view setup_id);
// "backups/{stem}/{root}/{rel}".
std::string backup_rel(std::string_view setup_id, RootKind root, std::string_view rel);

}  // namespace veltro
