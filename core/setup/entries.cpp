/*
 * Turns the setup records into JSON and back, and turns setup ids into path parts. Each reader
 * pairs a name table with a lambda that stores the value found at a table position, and the list
 * readers apply such a record reader to the elements. The writers emit the same member names, so a
 * table and its writer must change together. Enumerations travel as names, with the position in
 * the name table equal to the enumerator's value.
 */
#include "setup/entries.hpp"

#include <utility>

#include "json/optional_text.hpp"
#include "json/read_values.hpp"
#include "json/struct_reader.hpp"

namespace veltro {

namespace {

using json::Reader;
using json::ReadResult;
using json::read_fail;
using Status = ReadResult<void>;
using json::assign;
using json::read_list;

// Replaces an id that fails is_valid_setup_id, so that the id's own characters do not enter a
// path.
constexpr std::string_view kInvalidStem = "_ungueltig";

std::span<const std::string_view> root_names() {
  const auto& values = CatalogNames<RootKind>::values;
  return {values.data(), values.size()};
}

// The position of the name is cast straight to the enumerator, so the table must follow the
// enumeration's order from 0 without gaps: "overwrite" is at index 2 and gives EntryOp::Overwrite.
// An enumerator inserted in only one of the two would silently shift the meaning of stored files.
template <class E, std::size_t N>
ReadResult<E> read_named(Reader& rd, const std::array<std::string_view, N>& names, std::string_view expecting) {
  auto index = json::read_unit_variant(rd, std::span<const std::string_view>(names.data(), N), expecting);
  if (!index) return read_fail(index.error());
  return static_cast<E>(*index);
}

// Does the same mapping for a name that is already plain text and needs no reader. The comparison
// is exact, so "Create" does not match "create".
template <class E>
tl::expected<E, std::string> match_named(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return tl::unexpected<std::string>(json::unknown_variant_message(name, names));
}

// The order here fixes both the index handed to the lambda and the order of values in the array
// form.
constexpr std::string_view kBackupNames[] = {"rel", "sha256"};
constexpr bool kBackupRequired[] = {true, true};

ReadResult<BackupRef> read_backup_ref(Reader& rd) {
  const json::StructShape shape{"struct BackupRef", kBackupNames, kBackupRequired, 2};
  return json::read_record<BackupRef>(rd, shape, [&](BackupRef& out, std::size_t i) -> Status {
    return assign(rd.read_string(), i == 0 ? out.rel : out.sha256);
  });
}

// The switch below relies on these positions. Only "backup" may be absent, and it stays last so
// that the array form can end before it.
constexpr std::string_view kEntryNames[] = {"component", "root", "rel", "op", "sha256", "bytes", "backup"};
constexpr bool kEntryRequired[] = {true, true, true, true, true, true, false};

ReadResult<ManifestEntry> read_manifest_entry(Reader& rd) {
  // The 6 counts the leading values the array form needs: all seven names but the trailing backup.
  const json::StructShape shape{"struct ManifestEntry", kEntryNames, kEntryRequired, 6};
  return json::read_record<ManifestEntry>(rd, shape, [&](ManifestEntry& out, std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.component);
      case 1: return assign(deserialize_root_kind(rd), out.root);
      case 2: return assign(rd.read_string(), out.rel);
      case 3: return assign(read_entry_op(rd), out.op);
      case 4: return assign(rd.read_string(), out.sha256);
      case 5: return assign(rd.read_u64(), out.bytes);
      default: return assign(read_optional_backup_ref(rd), out.backup);
    }
  });
}

// As with the entries, the one optional value comes last, and the shape's 3 covers the values
// before it.
constexpr std::string_view kFontNames[] = {"root", "rel", "displayName", "registryName"};
constexpr bool kFontRequired[] = {true, true, true, false};

ReadResult<FontEntry> read_font_entry(Reader& rd) {
  const json::StructShape shape{"struct FontEntry", kFontNames, kFontRequired, 3};
  return json::read_record<FontEntry>(rd, shape, [&](FontEntry& out, std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(deserialize_root_kind(rd), out.root);
      case 1: return assign(rd.read_string(), out.rel);
      case 2: return assign(rd.read_string(), out.display_name);
      default: return assign(json::read_optional_string(rd), out.registry_name);
    }
  });
}

constexpr std::string_view kActionNames[] = {"kind", "sha256", "exitCode", "exe", "package"};
// An object may leave out "exitCode", but an array must hold something in that third place, if
// only null, because later values are found by position.
constexpr bool kActionRequired[] = {true, true, false, false, false};

ReadResult<ActionEntry> read_action_entry(Reader& rd) {
  // In the array form the exit code is one of the required values.
  const json::StructShape shape{"struct ActionEntry", kActionNames, kActionRequired, 3};
  return json::read_record<ActionEntry>(rd, shape, [&](ActionEntry& out, std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.kind);
      case 1: return assign(rd.read_string(), out.sha256);
      case 2: return assign(read_optional_exit_code(rd), out.exit_code);
      case 3: return assign(json::read_optional_string(rd), out.exe);
      default: return assign(json::read_optional_string(rd), out.package);
    }
  });
}

constexpr std::string_view kFailureNames[] = {"root", "rel", "message"};
constexpr bool kFailureRequired[] = {true, true, true};

ReadResult<FailureEntry> read_failure_entry(Reader& rd) {
  const json::StructShape shape{"struct FailureEntry", kFailureNames, kFailureRequired, 3};
  return json::read_record<FailureEntry>(rd, shape, [&](FailureEntry& out, std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(deserialize_root_kind(rd), out.root);
      case 1: return assign(rd.read_string(), out.rel);
      default: return assign(rd.read_string(), out.message);
    }
  });
}

}  // namespace

// An element that fails makes the whole list fail, so a caller never gets a shortened list that
// would hide changes from an undo.
json::ReadResult<std::vector<ManifestEntry>> read_manifest_entries(json::Reader& reader) {
  return read_list<ManifestEntry>(reader, read_manifest_entry);
}
json::ReadResult<std::vector<FontEntry>> read_font_entries(json::Reader& reader) {
  return read_list<FontEntry>(reader, read_font_entry);
}
json::ReadResult<std::vector<ActionEntry>> read_action_entries(json::Reader& reader) {
  return read_list<ActionEntry>(reader, read_action_entry);
}
json::ReadResult<std::vector<FailureEntry>> read_failure_entries(json::Reader& reader) {
  return read_list<FailureEntry>(reader, read_failure_entry);
}

json::ReadResult<RootKind> deserialize_root_kind(json::Reader& reader) {
  return read_named<RootKind>(reader, CatalogNames<RootKind>::values, "enum RootKind");
}
json::ReadResult<EntryOp> read_entry_op(json::Reader& reader) {
  return read_named<EntryOp>(reader, kEntryOpNames, "enum EntryOp");
}
json::ReadResult<ScopeKind> read_scope_kind(json::Reader& reader) {
  return read_named<ScopeKind>(reader, kScopeKindNames, "enum ScopeKind");
}

tl::expected<RootKind, std::string> match_root_kind(std::string_view name) {
  return match_named<RootKind>(name, root_names());
}
tl::expected<EntryOp, std::string> match_entry_op(std::string_view name) {
  return match_named<EntryOp>(name, kEntryOpNames);
}
tl::expected<ScopeKind, std::string> match_scope_kind(std::string_view name) {
  return match_named<ScopeKind>(name, kScopeKindNames);
}

// A null gives an empty optional, the same result as a missing member, whose field keeps its
// default. Both mean that no old file was saved.
json::ReadResult<std::optional<BackupRef>> read_optional_backup_ref(json::Reader& reader) {
  return json::read_nullable<BackupRef>(reader, read_backup_ref);
}

// The code is signed, so a negative exit code can be read back too.
json::ReadResult<std::optional<std::int32_t>> read_optional_exit_code(json::Reader& reader) {
  return json::read_nullable<std::int32_t>(reader, [](Reader& rd) { return rd.read_i32(); });
}

// Shared by the writers whose records have a root. The key must stay equal to "root" in the entry,
// font and failure tables.
void write_root_kind(json::Writer& writer, RootKind root) { writer.member("root", root_kind_name(root)); }

// The keys must match kEntryNames. A renamed key would be skipped as unknown on reading, and the
// required member would then count as missing and fail the list.
void write_entries_field(json::Writer& w, const std::vector<ManifestEntry>& entries) {
  w.key("entries").begin_array();
  for (const auto& e : entries) {
    w.begin_object();
    w.member("component", e.component);
    write_root_kind(w, e.root);
    w.member("rel", e.rel);
    w.member("op", entry_op_name(e.op));
    w.member("sha256", e.sha256);
    w.member("bytes", e.bytes);
    // The key is written before the branch, and either branch then supplies exactly one value for
    // it.
    w.key("backup");
    if (e.backup) {
      w.begin_object().member("rel", e.backup->rel).member("sha256", e.backup->sha256).end_object();
    } else {
      w.null();
    }
    w.end_object();
  }
  w.end_array();
}

void write_fonts_field(json::Writer& w, const std::vector<FontEntry>& fonts) {
  w.key("fonts").begin_array();
  for (const auto& f : fonts) {
    w.begin_object();
    write_root_kind(w, f.root);
    w.member("rel", f.rel);
    w.member("displayName", f.display_name);
    json::write_optional_member(w, "registryName", f.registry_name);
    w.end_object();
  }
  w.end_array();
}

void write_actions_field(json::Writer& w, const std::vector<ActionEntry>& actions) {
  w.key("actions").begin_array();
  for (const auto& a : actions) {
    w.begin_object();
    w.member("kind", a.kind);
    w.member("sha256", a.sha256);
    w.key("exitCode");
    // This tests for presence, not for the value: an exit code of 0 is written as 0, and only an
    // absent code becomes null.
    if (a.exit_code) {
      w.number(*a.exit_code);
    } else {
      w.null();
    }
    json::write_optional_member(w, "exe", a.exe);
    json::write_optional_member(w, "package", a.package);
    w.end_object();
  }
  w.end_array();
}

void write_failures_field(json::Writer& w, const std::vector<FailureEntry>& failures) {
  w.key("failures").begin_array();
  for (const auto& f : failures) {
    w.begin_object();
    write_root_kind(w, f.root);
    w.member("rel", f.rel);
    w.member("message", f.message);
    w.end_object();
  }
  w.end_array();
}

// Compares against explicit ASCII ranges, so the result does not depend on the locale and the
// bytes of an umlaut fail. Dots and slashes fail as well, so an accepted id is always a single
// path part and cannot be "..". The length is in bytes: 64 pass, 65 do not.
bool is_valid_setup_id(std::string_view setup_id) {
  // Without the test for empty, the loop would have nothing to reject and an empty id would pass.
  if (setup_id.empty() || setup_id.size() > 64) return false;
  for (const char c : setup_id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

// "job-7" comes back unchanged, while "a/b" gives "_ungueltig" because of the slash.
std::string setup_id_stem(std::string_view setup_id) {
  return is_valid_setup_id(setup_id) ? std::string(setup_id) : std::string(kInvalidStem);
}

// Keeping the root and the full rel in the path keeps targets of one setup apart even when their
// file names are equal. For the id "s1" and the rel "a/b.txt" the result is
// "backups/s1/{root}/a/b.txt", with forward slashes on every platform.
std::string backup_rel(std::string_view setup_id, RootKind root, std::string_view rel) {
  std::string out = "backups/";
  out += setup_id_stem(setup_id);
  out += '/';
  out += root_kind_name(root);
  out += '/';
  out += rel;
  return out;
}

}  // namespace veltro
