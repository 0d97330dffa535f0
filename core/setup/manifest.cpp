/*
 * Converts manifests and journals between their structs and JSON text, and moves that text to and
 * from the setup folder. Writing goes from the struct through manifest_text or journal_text into
 * write_atomic, at a path derived from the setup id. Reading runs the other way: a key's position
 * in a name table selects the switch case that fills the field. The writers spell the same keys
 * out by hand, so a renamed key has to change in the table and in the writer. sort_manifests
 * defines the order that the code looking for the newest setup depends on.
 */
#include "setup/manifest.hpp"

#include <algorithm>
#include <utility>

#include "json/optional_text.hpp"
#include "json/read_values.hpp"
#include "json/struct_reader.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace {

using json::Reader;
using json::ReadResult;
using json::read_fail;
using Status = ReadResult<void>;
using json::assign;
using json::read_strings;

// Both kinds of file get their name here, so the manifest and the journal of one setup share a
// stem and differ only in the folder.
std::filesystem::path setup_file(const std::filesystem::path& setup_dir, std::string_view folder,
                                 std::string_view setup_id) {
  return setup_dir / std::string(folder) / (setup_id_stem(setup_id) + ".json");
}

ReadResult<SetupRoots> read_roots(Reader& rd) {
  if (auto begun = rd.begin_object("a map"); !begun) return read_fail(begun.error());
  SetupRoots roots;
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(key.error());
    // A key result that holds no key marks the end of the object, so an empty object gives an
    // empty map.
    if (!*key) return roots;
    auto root = match_root_kind(**key);
    // An unknown root name fails the whole document; it is not skipped like an unknown key of the
    // manifest itself.
    if (!root) return read_fail(rd.error_here(root.error()));
    auto folder = rd.read_string();
    if (!folder) return read_fail(folder.error());
    roots[*root] = std::move(*folder);  // a repeated root: the later folder wins
  }
}

// The cast works because kSetupRecordStatusNames lists the names in enum order: "undone" is index
// 2, which is SetupRecordStatus::Undone. Reordering either one alone would change the meaning of
// stored files.
ReadResult<SetupRecordStatus> read_status(Reader& rd) {
  auto index = json::read_unit_variant(rd, kSetupRecordStatusNames, "enum SetupRecordStatus");
  if (!index) return read_fail(index.error());
  return static_cast<SetupRecordStatus>(*index);
}

// A name's position here is also its index in kManifestRequired and its case number in
// read_manifest: "undoneAt" is at 15, is not required and is read by case 15. A name inserted in
// the middle shifts all three, so a new key is simplest to add at the end.
constexpr std::string_view kManifestNames[] = {
    "formatVersion", "setupId",    "packId",  "programId", "packVersion", "scopeId",
    "scopeKind",     "roots",      "appliedAt", "status",  "components",  "entries",
    "fonts",         "actions",    "failures", "undoneAt", "sequence", "componentsChanged"};
constexpr bool kManifestRequired[] = {true, true, true, false, true, true, true, true, true,
                                      true, true, true, false, false, false, false, false, false};

// An optional key that is absent leaves the member at its default from the struct: fonts, actions
// and failures stay empty and sequence stays 0, which puts such a manifest before the numbered
// ones in sort_manifests.
ReadResult<Manifest> read_manifest(Reader& rd) {
  Manifest m;
  json::StructShape shape{"struct Manifest", kManifestNames, kManifestRequired, 12};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_u32(), m.format_version);
      case 1: return assign(rd.read_string(), m.setup_id);
      case 2: return assign(rd.read_string(), m.pack_id);
      case 3: return assign(json::read_optional_string(rd), m.program_id);
      case 4: return assign(rd.read_string(), m.pack_version);
      case 5: return assign(rd.read_string(), m.scope_id);
      case 6: return assign(read_scope_kind(rd), m.scope_kind);
      case 7: return assign(read_roots(rd), m.roots);
      case 8: return assign(rd.read_string(), m.applied_at);
      case 9: return assign(read_status(rd), m.status);
      case 10: return assign(read_strings(rd), m.components);
      case 11: return assign(read_manifest_entries(rd), m.entries);
      case 12: return assign(read_font_entries(rd), m.fonts);
      case 13: return assign(read_action_entries(rd), m.actions);
      case 14: return assign(read_failure_entries(rd), m.failures);
      case 15: return assign(json::read_optional_string(rd), m.undone_at);
      case 16: return assign(rd.read_u64(), m.sequence);
      default: {
        // Read into a local list first because the member is an optional. An absent key leaves it
        // without a value, which differs from an empty list: manifest_to_record replaces only the
        // former with all components.
        std::vector<std::string> changed;
        if (auto done = assign(read_strings(rd), changed); !done) return done;
        m.components_changed = std::move(changed);
        return {};
      }
    }
  });
  if (!read) return read_fail(read.error());
  return m;
}

// Same pairing as for the manifest: position, required flag and case number in read_journal belong
// together. Without "packId" and "scopeId" a journal still parses, with both strings empty.
constexpr std::string_view kJournalNames[] = {"state", "setupId", "entries", "fonts", "roots", "packId", "scopeId"};
constexpr bool kJournalRequired[] = {true, true, true, false, true, false, false};

ReadResult<SetupJournal> read_journal(Reader& rd) {
  SetupJournal j;
  json::StructShape shape{"struct SetupJournal", kJournalNames, kJournalRequired, 5};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: {
        auto index = json::read_unit_variant(rd, kJournalStateNames, "enum JournalState");
        if (!index) return read_fail(index.error());
        j.state = static_cast<JournalState>(*index);
        return {};
      }
      case 1: return assign(rd.read_string(), j.setup_id);
      case 2: return assign(read_manifest_entries(rd), j.entries);
      case 3: return assign(read_font_entries(rd), j.fonts);
      case 4: return assign(read_roots(rd), j.roots);
      case 5: return assign(rd.read_string(), j.pack_id);
      default: return assign(rd.read_string(), j.scope_id);
    }
  });
  if (!read) return read_fail(read.error());
  return j;
}

}  // namespace

std::filesystem::path manifest_path(const std::filesystem::path& setup_dir, std::string_view setup_id) {
  return setup_file(setup_dir, "manifests", setup_id);
}

std::filesystem::path journal_path(const std::filesystem::path& setup_dir, std::string_view setup_id) {
  return setup_file(setup_dir, "journal", setup_id);
}

void write_roots_field(json::Writer& w, const SetupRoots& roots) {
  w.key("roots").begin_object();
  // The map iterates in RootKind order, so equal roots give the same text whatever order they were
  // inserted in.
  for (const auto& [root, folder] : roots) w.member(root_kind_name(root), folder);
  w.end_object();
}

void write_status_field(json::Writer& w, SetupRecordStatus status) {
  w.member("status", setup_record_status_name(status));
}

std::string manifest_text(const Manifest& m) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.member("formatVersion", m.format_version);
  w.member("setupId", m.setup_id);
  w.member("packId", m.pack_id);
  json::write_optional_member(w, "programId", m.program_id);
  w.member("packVersion", m.pack_version);
  w.member("scopeId", m.scope_id);
  w.member("scopeKind", scope_kind_name(m.scope_kind));
  write_roots_field(w, m.roots);
  w.member("appliedAt", m.applied_at);
  write_status_field(w, m.status);
  w.key("components").begin_array();
  for (const auto& c : m.components) w.string(c);
  w.end_array();
  write_entries_field(w, m.entries);
  write_fonts_field(w, m.fonts);
  write_actions_field(w, m.actions);
  write_failures_field(w, m.failures);
  json::write_optional_member(w, "undoneAt", m.undone_at);
  w.member("sequence", m.sequence);
  // The key is left out when there is no value, so that reading the text back gives no value
  // again. Writing an empty array instead would turn "not recorded" into "nothing changed".
  if (m.components_changed) {
    w.key("componentsChanged").begin_array();
    for (const auto& c : *m.components_changed) w.string(c);
    w.end_array();
  }
  w.end_object();
  std::string text = w.take();
  text.push_back('\n');
  return text;
}

std::string journal_text(const SetupJournal& j) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  // Indexes the table that read_journal searches, so the written name reads back as the same
  // state.
  w.member("state", kJournalStateNames[static_cast<std::size_t>(j.state)]);
  w.member("setupId", j.setup_id);
  write_entries_field(w, j.entries);
  write_fonts_field(w, j.fonts);
  write_roots_field(w, j.roots);
  w.member("packId", j.pack_id);
  w.member("scopeId", j.scope_id);
  w.end_object();
  std::string text = w.take();
  text.push_back('\n');
  return text;
}

json::ReadResult<Manifest> parse_manifest(std::string_view text) {
  return json::read_document(text, [](Reader& rd) { return read_manifest(rd); });
}

json::ReadResult<SetupJournal> parse_journal(std::string_view text) {
  return json::read_document(text, [](Reader& rd) { return read_journal(rd); });
}

tl::expected<std::optional<Manifest>, IoError> read_manifest_file(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) {
    // A missing file is an ordinary answer, not an error. It lets load_manifest report an unknown
    // setup, and covers a file that disappears between being listed and being read.
    if (bytes.error().kind == OsErrorKind::NotFound) return std::optional<Manifest>{};
    return tl::unexpected(io_error_read(path, bytes.error()));
  }
  auto manifest = parse_manifest(*bytes);
  // A parse failure is wrapped as a read error of this path, so callers deal with one error type
  // for both causes.
  if (!manifest) return tl::unexpected(path_error(IoOp::Read, path, manifest.error().text()));
  return std::optional<Manifest>(std::move(*manifest));
}

tl::expected<void, IoError> serialize_setup_manifest(const std::filesystem::path& setup_dir,
                                                     const Manifest& manifest) {
  // The path comes from the manifest's own setup_id, so writing a manifest with an id already
  // stored replaces that file.
  return write_atomic(manifest_path(setup_dir, manifest.setup_id), manifest_text(manifest));
}

tl::expected<void, IoError> write_journal(const std::filesystem::path& setup_dir, const SetupJournal& journal) {
  return write_atomic(journal_path(setup_dir, journal.setup_id), journal_text(journal));
}

void sort_manifests(std::vector<Manifest>& manifests) {
  // The newest setup ends up last. With sequences 7, 0 and 0 the two zeros come first, ordered
  // between themselves by applied_at, and 7 comes last. applied_at is compared as text, so it
  // follows time only where the timestamps share one sortable format.
  std::stable_sort(manifests.begin(), manifests.end(), [](const Manifest& a, const Manifest& b) {
    if (a.sequence != b.sequence) return a.sequence < b.sequence;
    if (a.applied_at != b.applied_at) return a.applied_at < b.applied_at;
    return a.setup_id < b.setup_id;
  });
}

}  // namespace veltro
