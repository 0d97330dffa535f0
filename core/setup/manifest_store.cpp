/*
 * Reads the stored manifests back and derives two views from them: the record of a single setup
 * and the status of a pack in each scope. list_manifests loads and sorts the folder,
 * newest_active_manifest picks the setup that counts for a pack and scope, and manifest_to_record
 * turns it into display data. setup_pack_status joins these with a version comparison to choose
 * each scope's status, and the write functions put the results into JSON. The helpers that walk
 * manifests backwards need the ascending order that list_manifests establishes.
 */
#include "setup/manifest_store.hpp"

#include <chrono>
#include <system_error>
#include <utility>

#include "json/optional_text.hpp"
#include "detect/text_path.hpp"
#include "paths/names.hpp"
#include "util/semver.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

// The extension is the text after the last "."; a name whose only "." is its
// first character has none, so the hidden temporary files never qualify.
bool has_json_extension(const std::string& name) {
  // The comparison is exact and case-sensitive: "a.json" qualifies, while "a.JSON" and
  // "a.json.tmp" do not.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return name.compare(dot + 1, std::string::npos, "json") == 0;
}

std::string failure_target(const Manifest& m, const FailureEntry& failure,
                           const std::optional<fs::path>& home) {
  fs::path target;
  if (auto it = m.roots.find(failure.root); it != m.roots.end()) {
    target = fs_path_from_text(it->second) / fs_path_from_text(failure.rel);
  } else {
    // Without a stored folder for the root, the relative path alone still tells the reader which
    // file failed.
    target = fs_path_from_text(failure.rel);
  }
  return display_path(target, home);
}

// The prefix of the stored message selects the error kind. "io: disk full" becomes an Io error
// with the text "disk full", "permission:" keeps only the target, and other messages become an
// internal error with their full text.
AppError failure_error(std::string_view message, const std::string& target) {
  if (message.starts_with("permission:")) return AppError{AppError::PermissionDenied{target}};
  if (message.starts_with("io:")) {
    return AppError{AppError::Io{IoOp::Write, target, std::string(trim_unicode_space(message.substr(3)))}};
  }
  return new_internal_error(std::string(message));
}

// Build metadata identifiers compared like pre-release ones.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  auto numeric = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = numeric(a[i]), nb = numeric(b[i]);
    if (na && nb) {
      // Digit strings are compared by length first and then by characters, so no number is parsed
      // and none can overflow: "9" is below "10" because it is shorter.
      if (a[i].size() != b[i].size()) return a[i].size() <=> b[i].size();
      if (auto c = a[i].compare(b[i]); c != 0) return c <=> 0;
    } else if (na != nb) {
      // A numeric identifier sorts below one with other characters, so "5" comes before "abc".
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]); c != 0) {
      return c <=> 0;
    }
  }
  // When all shared identifiers are equal, the shorter list is the lower one: "1" comes before
  // "1.2".
  return a.size() <=> b.size();
}

std::vector<std::string> split_dots(const std::string& text) {
  std::vector<std::string> out;
  // Empty text gives no identifiers instead of one empty one, so a version without build metadata
  // sorts below the same version with it.
  if (text.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    out.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return out;
    start = dot + 1;
  }
}

std::vector<std::string> target_roots(const ResolvedScope& scope, const std::optional<fs::path>& home) {
  std::vector<std::string> out;
  for (const auto& [root, folder] : scope.roots) {
    if (root == RootKind::BlenderScripts || root == RootKind::BlenderExtensions ||
        root == RootKind::ProjectTemplates) {
      continue;
    }
    std::string text = display_path(folder, home);
    // Only neighbours are compared: folders A, A, B give A, B, while A, B, A keeps all three.
    if (!out.empty() && out.back() == text) continue;
    out.push_back(std::move(text));
  }
  return out;
}

void write_strings(json::Writer& w, std::string_view key, const std::vector<std::string>& values) {
  w.key(key).begin_array();
  for (const auto& v : values) w.string(v);
  w.end_array();
}

}  // namespace

std::vector<Manifest> list_manifests(const fs::path& setup_dir) {
  std::vector<Manifest> out;
  std::error_code ec;
  fs::directory_iterator it(setup_dir / "manifests", ec);
  // A folder that is missing or cannot be opened counts as having no manifests, which is the
  // normal state before the first setup.
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // An error partway ends the walk, and the manifests read up to then are still returned.
    if (ec) break;
    if (!has_json_extension(fs_path_to_text(it->path().filename()))) continue;
    auto manifest = read_manifest_file(it->path());
    // The first test drops read and parse failures, the second a file that no longer exists.
    if (manifest && *manifest) out.push_back(std::move(**manifest));
  }
  // Directory iteration has no defined order, so the sort is what makes the last element the
  // newest.
  sort_manifests(out);
  return out;
}

tl::expected<std::optional<Manifest>, IoError> load_manifest(const fs::path& setup_dir, std::string_view setup_id) {
  // The id becomes part of a file name, so it is checked before a path is built from it.
  if (!is_valid_setup_id(setup_id)) return std::optional<Manifest>{};
  return read_manifest_file(manifest_path(setup_dir, setup_id));
}

std::uint64_t next_setup_sequence(const fs::path& setup_dir, std::uint64_t now_ms) {
  const auto manifests = list_manifests(setup_dir);
  std::uint64_t candidate = 1;
  if (!manifests.empty()) {
    std::uint64_t highest = 0;
    for (const auto& m : manifests) highest = std::max(highest, m.sequence);
    candidate = highest + 1;
  }
  // Sequences keep rising even if the clock is set back: with 900 as the highest stored value, a
  // clock of 500 gives 901 and a clock of 2000 gives 2000.
  return std::max(now_ms, candidate);
}

std::uint64_t next_setup_sequence(const fs::path& setup_dir) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock before 1970 gives a negative count, which would turn into a huge number when cast to
  // unsigned. It becomes 0 here, and the stored sequences then decide.
  return next_setup_sequence(setup_dir, ms > 0 ? static_cast<std::uint64_t>(ms) : 0);
}

void remove_setup_backups(const fs::path& setup_dir, std::string_view setup_id) {
  // This check has to precede the recursive delete, since an unchecked id could name a folder
  // other than the backups of one setup.
  if (!is_valid_setup_id(setup_id)) return;
  std::error_code ec;
  fs::remove_all(setup_dir / "backups" / std::string(setup_id), ec);
}

void remove_journal(const fs::path& setup_dir, std::string_view setup_id) {
  std::error_code ec;
  fs::remove(journal_path(setup_dir, setup_id), ec);
}

std::optional<Manifest> newest_active_manifest(const std::vector<Manifest>& manifests, std::string_view pack_id,
                                               std::string_view scope_id) {
  // Goes backwards through an ascending list, so the first match is the newest. If setup 2 was
  // undone and setup 1 was not, setup 1 is returned.
  for (auto it = manifests.rbegin(); it != manifests.rend(); ++it) {
    if (it->pack_id == pack_id && it->scope_id == scope_id && it->status != SetupRecordStatus::Undone) return *it;
  }
  return std::nullopt;
}

std::optional<Manifest> find_latest_manifest(const fs::path& setup_dir, std::string_view pack_id,
                                             std::string_view scope_id) {
  return newest_active_manifest(list_manifests(setup_dir), pack_id, scope_id);
}

SetupRecord manifest_to_record(const Manifest& m, bool newest, const std::optional<fs::path>& home) {
  SetupRecord r;
  r.setup_id = m.setup_id;
  r.pack_id = m.pack_id;
  r.program_id = m.program_id;
  r.scope_id = m.scope_id;
  r.pack_version = m.pack_version;
  r.components = m.components;
  // A manifest without the list reports all its components as changed, while a stored empty list
  // stays empty.
  r.components_changed = m.components_changed.value_or(m.components);
  r.applied_at = m.applied_at;
  r.status = m.status;
  r.files_written = static_cast<std::uint32_t>(m.entries.size());
  for (const auto& e : m.entries) r.backups_taken += e.backup ? 1 : 0;
  // The status is tested as well, so an undone setup never offers undo, whatever the caller passes
  // as newest.
  r.undo_available = newest && m.status != SetupRecordStatus::Undone;
  for (const auto& f : m.failures) {
    std::string target = failure_target(m, f, home);
    // The error takes its copy of the target before the next line moves the string away.
    AppError error = failure_error(f.message, target);
    r.failures.push_back(SetupRecordFailure{std::move(target), std::move(error)});
  }
  return r;
}

std::optional<std::strong_ordering> compare_pack_versions(std::string_view a, std::string_view b) {
  auto va = parse_semver(a);
  auto vb = parse_semver(b);
  if (!va || !vb) return std::nullopt;
  // Build metadata is consulted only on a tie: 1.2.0+1 and 1.2.0+2 tie first, and then 1 is below
  // 2.
  if (auto c = *va <=> *vb; c != 0) return c;
  return compare_identifiers(split_dots(va->build), split_dots(vb->build));
}

PackStatus setup_pack_status(const SetupPack& pack, const std::vector<ResolvedScope>& scopes,
                             const fs::path& setup_dir, const std::optional<fs::path>& home) {
  // Read once for all scopes, so every status in the answer comes from the same listing.
  const auto manifests = list_manifests(setup_dir);
  PackStatus out{pack.id, pack.program_id, pack.title, pack.version, pack.requires_packs, {}};
  for (const auto& scope : scopes) {
    SetupScopeStatus s;
    s.scope_id = scope.scope_id;
    s.scope_kind = scope.kind;
    s.target_roots = target_roots(scope, home);
    s.installation_ids = scope.installation_ids;
    const auto active = newest_active_manifest(manifests, pack.id, scope.scope_id);
    if (active) {
      s.components_applied = active->components;
      // Passing true is right because the manifest was just selected as the newest active one.
      s.record = manifest_to_record(*active, true, home);
    }
    // The order of the tests sets the priority. An unsupported scope stays unsupported even with a
    // setup applied, though its record is still filled in, and a partial setup is reported as
    // partial even when it is also older.
    if (scope.unsupported) {
      s.status = ScopeStatus::Unsupported;
    } else if (!active) {
      s.status = ScopeStatus::NotApplied;
    } else if (active->status == SetupRecordStatus::Partial) {
      // Only a provably older setup is outdated. With pack version 1.3.0, an applied 1.2.0 is
      // outdated; an applied 1.4.0, or a version that is not SemVer, falls through to applied.
      s.status = ScopeStatus::Partial;
    } else if (auto c = compare_pack_versions(active->pack_version, pack.version); c && *c < 0) {
      s.status = ScopeStatus::Outdated;
    } else {
      s.status = ScopeStatus::Applied;
    }
    out.scopes.push_back(std::move(s));
  }
  return out;
}

// Writes exactly one JSON value, so it serves as a whole document, an array element of the history
// or the "record" member of a scope.
void write_setup_record(json::Writer& w, const SetupRecord& r) {
  w.begin_object();
  w.member("setupId", r.setup_id);
  w.member("packId", r.pack_id);
  json::write_optional_member(w, "programId", r.program_id);
  w.member("scopeId", r.scope_id);
  w.member("packVersion", r.pack_version);
  write_strings(w, "components", r.components);
  write_strings(w, "componentsChanged", r.components_changed);
  w.member("appliedAt", r.applied_at);
  w.member("status", setup_record_status_name(r.status));
  w.member("filesWritten", r.files_written);
  w.member("backupsTaken", r.backups_taken);
  w.member("undoAvailable", r.undo_available);
  w.key("failures").begin_array();
  for (const auto& f : r.failures) {
    w.begin_object();
    w.member("target", f.target);
    w.key("error");
    write_app_error(w, f.error);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

std::string serialize_setup_record(const SetupRecord& record) {
  json::Writer w;
  write_setup_record(w, record);
  return w.take();
}

void write_pack_status(json::Writer& w, const PackStatus& p) {
  w.begin_object();
  w.member("packId", p.pack_id);
  json::write_optional_member(w, "programId", p.program_id);
  w.member("title", p.title);
  w.member("packVersion", p.pack_version);
  write_strings(w, "requiresPacks", p.requires_packs);
  w.key("scopes").begin_array();
  for (const auto& s : p.scopes) {
    w.begin_object();
    w.member("scopeId", s.scope_id);
    w.member("scopeKind", scope_kind_name(s.scope_kind));
    write_strings(w, "componentsApplied", s.components_applied);
    write_strings(w, "targetRoots", s.target_roots);
    write_strings(w, "installationIds", s.installation_ids);
    // The enum value is the index, so kScopeStatusNames has to follow the order of ScopeStatus.
    w.member("status", kScopeStatusNames[static_cast<std::size_t>(s.status)]);
    w.key("record");
    if (s.record) {
      write_setup_record(w, *s.record);
    } else {
      // The "record" key is already written, so it needs a value even when no setup is active.
      w.null();
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

std::string serialize_pack_status(const PackStatus& status) {
  json::Writer w;
  write_pack_status(w, status);
  return w.take();
}

}  // namespace veltro
