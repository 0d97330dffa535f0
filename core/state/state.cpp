/*
 * Converts the persisted state and single installation records between JSON and their structs, and
 * loads and saves the state file. Loading first checks the text as strict JSON, then judges its
 * schemaVersion and only then reads the model, so a damaged file, a newer file and a file of the
 * wrong shape end differently. The record readers share one object reader, to which they give a
 * table of member names and a callback; the rule for repeated keys is passed down to nested
 * records. Saving builds and checks the whole text in memory before it goes to an atomic write.
 */
#include "state/state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <initializer_list>

#include <spdlog/spdlog.h>

#include "detect/text_path.hpp"
#include "json/optional_text.hpp"
#include "state/set_aside.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

using json::read_fail;
using json::Reader;
using json::ReadResult;

// Ends the enclosing reader with the error of a failed step.
#define STATE_TRY(expr)                                \
  do {                                                 \
    if (auto state_try_ = (expr); !state_try_) {       \
      return read_fail(std::move(state_try_.error())); \
    }                                                  \
  } while (false)

// How a key given twice inside one object is taken.
enum class Repeats : std::uint8_t {
  // state.json counts as parsed into a tree first: the last occurrence wins,
  // and the earlier ones are not even type-checked.
  LastWins,
  // Text read straight into a record (the install journal): an error.
  Refuse,
};

// A name's position is the index that read_members hands to its callback, so a table and the enum
// or case numbers used with it must keep the same order.
template <std::size_t N>
using Names = std::array<std::string_view, N>;

// A plain linear search; nullopt marks a key that the record does not declare.
template <std::size_t N>
std::optional<std::size_t> index_of(const Names<N>& names, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == key) return i;
  }
  return std::nullopt;
}

// Reads the members of one object, handing each declared member to
// `read_member(index)` (which must consume its value) and skipping the rest.
// Returns which members were present.
template <std::size_t N, class F>
ReadResult<std::array<bool, N>> read_members(Reader& rd, std::string_view expecting, const Names<N>& names,
                                             Repeats repeats, F&& read_member) {
  // With LastWins a first pass counts the occurrences of each member, so the
  // reading pass can pass over all but the last.
  std::array<std::size_t, N> ahead{};
  // For {"id":1,"x":2,"id":"a"} the count of id becomes 2 and x is not counted. Refuse needs no
  // counts and goes straight to the reading pass.
  if (repeats == Repeats::LastWins) {
    const Reader::Mark start = rd.mark();
    STATE_TRY(rd.begin_object(expecting));
    while (true) {
      auto key = rd.next_key();
      if (!key) return read_fail(std::move(key.error()));
      if (!*key) break;
      if (auto i = index_of(names, **key)) ++ahead[*i];
      STATE_TRY(rd.skip_value());
    }
    // Back to the opening brace, so that the reading pass meets the same members again.
    rd.reset(start);
  }

  STATE_TRY(rd.begin_object(expecting));
  std::array<bool, N> seen{};
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(std::move(key.error()));
    if (!*key) break;
    const auto i = index_of(names, **key);
    // Each occurrence lowers the count, and only the one that brings it to 0 is read: with a count
    // of 2 the first leaves 1 and is skipped, the second leaves 0. Under Refuse the counts are all
    // 0, and the test on repeats keeps them from being decremented below that.
    if (!i || (repeats == Repeats::LastWins && --ahead[*i] > 0)) {
      STATE_TRY(rd.skip_value());
      continue;
    }
    // Only Refuse can get here twice for one member, since LastWins lets a single occurrence
    // through.
    if (seen[*i]) return read_fail(rd.duplicate_field(names[*i]));
    seen[*i] = true;
    STATE_TRY(read_member(*i));
  }
  return seen;
}

// After the closing brace: the first required member (in declared order) that
// was absent.
template <std::size_t N>
ReadResult<void> require(const Reader& rd, const Names<N>& names, const std::array<bool, N>& seen,
                         std::initializer_list<std::size_t> required) {
  for (std::size_t i = 0; i < N; ++i) {
    if (seen[i]) continue;
    for (std::size_t r : required) {
      if (r == i) return read_fail(rd.missing_field(names[i]));
    }
  }
  return {};
}

ReadResult<void> read_text(Reader& rd, std::string& out) {
  auto text = rd.read_string();
  if (!text) return read_fail(std::move(text.error()));
  out = std::move(*text);
  return {};
}

// Paths are kept as text in the file; fs_path_from_text here is the counterpart of fs_path_to_text
// in the writers.
ReadResult<void> read_path(Reader& rd, std::filesystem::path& out) {
  auto text = rd.read_string();
  if (!text) return read_fail(std::move(text.error()));
  out = fs_path_from_text(*text);
  return {};
}

// null and a missing member both mean absent.
ReadResult<void> read_optional_text(Reader& rd, std::optional<std::string>& out) {
  // There are three outcomes: a read error, a null that ends the member as absent, or another
  // value, which then has to be a string.
  auto is_null = rd.take_null();
  if (!is_null) return read_fail(std::move(is_null.error()));
  if (*is_null) {
    out.reset();
    return {};
  }
  auto text = rd.read_string();
  if (!text) return read_fail(std::move(text.error()));
  out = std::move(*text);
  return {};
}

// Goes through the optional text, so null clears the path.
ReadResult<void> read_optional_path(Reader& rd, std::optional<std::filesystem::path>& out) {
  std::optional<std::string> text;
  STATE_TRY(read_optional_text(rd, text));
  if (text) {
    out = fs_path_from_text(*text);
  } else {
    out.reset();
  }
  return {};
}

ReadResult<void> read_bool_into(Reader& rd, bool& out) {
  auto value = rd.read_bool();
  if (!value) return read_fail(std::move(value.error()));
  out = *value;
  return {};
}

ReadResult<void> read_u64_into(Reader& rd, std::uint64_t& out) {
  auto value = rd.read_u64();
  if (!value) return read_fail(std::move(value.error()));
  out = *value;
  return {};
}

ReadResult<void> read_u32_into(Reader& rd, std::uint32_t& out) {
  auto value = rd.read_u32();
  if (!value) return read_fail(std::move(value.error()));
  out = *value;
  return {};
}

// The list is emptied only after the array has opened. If an element fails, the earlier ones stay
// in the list, but the callers then give up the whole record.
template <class T, class F>
ReadResult<void> read_list(Reader& rd, std::vector<T>& out, F&& read_element) {
  STATE_TRY(rd.begin_array());
  out.clear();
  while (true) {
    auto more = rd.has_next();
    if (!more) return read_fail(std::move(more.error()));
    if (!*more) return {};
    auto element = read_element(rd);
    if (!element) return read_fail(std::move(element.error()));
    out.push_back(std::move(*element));
  }
}

// --- Records -------------------------------------------------------------------

ReadResult<StoredLauncher> read_launcher(Reader& rd, Repeats repeats) {
  static constexpr std::string_view kExpecting = "internally tagged enum StoredLauncher";
  const Reader::Mark start = rd.mark();

  // The tag decides which members count, so find it first.
  std::optional<Reader::Mark> tag;
  // The first of two passes over the same object. It notes where the value of "type" begins and
  // skips everything else, so the tag may stand anywhere among the members.
  STATE_TRY(rd.begin_object(kExpecting));
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(std::move(key.error()));
    if (!*key) break;
    if (**key == "type") {
      // Under LastWins a later "type" overwrites the mark, which makes the last tag the one that
      // counts.
      if (tag && repeats == Repeats::Refuse) return read_fail(rd.duplicate_field("type"));
      tag = rd.mark();
    }
    STATE_TRY(rd.skip_value());
  }
  if (!tag) return read_fail(rd.missing_field("type"));
  rd.reset(*tag);
  // The result is the position in this list, so its order must match the cases of the switch
  // below.
  auto variant = rd.read_variant({"exe", "macApp", "appImage"});
  if (!variant) return read_fail(std::move(variant.error()));

  // The second pass starts again at the opening brace, now with the member names of the chosen
  // variant. Members of another variant are undeclared there and are skipped: an "exe" launcher
  // that also holds relFile reads without error.
  rd.reset(start);
  StoredLauncher launcher;
  switch (*variant) {
    case 0: {
      static constexpr Names<2> kNames{"type", "relExe"};
      StoredLauncher::Exe exe;
      auto seen = read_members(rd, kExpecting, kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
        // The tag has been read already; it is listed among the names only so that it is a known
        // member whose value gets consumed.
        if (i == 0) return rd.skip_value();
        return read_text(rd, exe.rel_exe);
      });
      if (!seen) return read_fail(std::move(seen.error()));
      // Only index 1 has to be checked, as the first pass has made sure that "type" is there.
      STATE_TRY(require(rd, kNames, *seen, {1}));
      launcher.v = std::move(exe);
      break;
    }
    case 1: {
      static constexpr Names<2> kNames{"type", "relBundle"};
      StoredLauncher::MacApp app;
      auto seen = read_members(rd, kExpecting, kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
        if (i == 0) return rd.skip_value();
        return read_text(rd, app.rel_bundle);
      });
      if (!seen) return read_fail(std::move(seen.error()));
      STATE_TRY(require(rd, kNames, *seen, {1}));
      launcher.v = std::move(app);
      break;
    }
    // The variant at position 2, "appImage".
    default: {
      static constexpr Names<3> kNames{"type", "relFile", "relAppRun"};
      StoredLauncher::AppImage image;
      auto seen = read_members(rd, kExpecting, kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
        if (i == 0) return rd.skip_value();
        if (i == 1) return read_text(rd, image.rel_file);
        return read_optional_text(rd, image.rel_app_run);
      });
      if (!seen) return read_fail(std::move(seen.error()));
      // relAppRun is not required: a missing member and a null both leave it empty.
      STATE_TRY(require(rd, kNames, *seen, {1}));
      launcher.v = std::move(image);
      break;
    }
  }
  return launcher;
}

ReadResult<StoredVerified> read_verified(Reader& rd, Repeats repeats) {
  static constexpr Names<3> kNames{"sha256", "catalogSequence", "signatureChecked"};
  StoredVerified out;
  auto seen =
      read_members(rd, "struct StoredVerified", kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
          case 0:
            return read_text(rd, out.sha256);
          case 1:
            return read_u64_into(rd, out.catalog_sequence);
          default:
            return read_bool_into(rd, out.signature_checked);
        }
      });
  if (!seen) return read_fail(std::move(seen.error()));
  // All three members are required, so a record never passes with a check result that was merely
  // assumed.
  STATE_TRY(require(rd, kNames, *seen, {0, 1, 2}));
  return out;
}

ReadResult<StoredArtifact> read_artifact(Reader& rd, Repeats repeats) {
  static constexpr Names<2> kNames{"url", "kind"};
  StoredArtifact out;
  auto seen = read_members(
      rd, "struct StoredArtifact", kNames, repeats,
      [&](std::size_t i) -> ReadResult<void> { return read_text(rd, i == 0 ? out.url : out.kind); });
  if (!seen) return read_fail(std::move(seen.error()));
  STATE_TRY(require(rd, kNames, *seen, {0, 1}));
  return out;
}

ReadResult<StoredInstallation> read_installation(Reader& rd, Repeats repeats) {
  // The enumerators number the members in the order of kNames. A new member has to go into both at
  // the same place, or values would be read into the wrong field.
  enum : std::size_t {
    Id,
    ProgramId,
    Version,
    Kind,
    Path,
    Launcher,
    ProgramsRoot,
    InstalledAt,
    Verified,
    Artifact,
    NotNotarized,
  };
  static constexpr Names<11> kNames{"id",       "programId", "version",      "kind",
                                    "path",     "launcher",  "programsRoot", "installedAt",
                                    "verified", "artifact",  "notNotarized"};
  StoredInstallation out;
  auto seen =
      read_members(rd, "struct StoredInstallation", kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
          case Id:
            return read_text(rd, out.id);
          case ProgramId:
            return read_text(rd, out.program_id);
          case Version:
            return read_text(rd, out.version);
          case Kind:
            return read_text(rd, out.kind);
          case Path:
            return read_path(rd, out.path);
          // Nested records are read with the same repeats rule as the record around them.
          case Launcher: {
            auto launcher = read_launcher(rd, repeats);
            if (!launcher) return read_fail(std::move(launcher.error()));
            out.launcher = std::move(*launcher);
            return {};
          }
          case ProgramsRoot:
            return read_optional_path(rd, out.programs_root);
          case InstalledAt:
            return read_text(rd, out.installed_at);
          case Verified: {
            auto verified = read_verified(rd, repeats);
            if (!verified) return read_fail(std::move(verified.error()));
            out.verified = std::move(*verified);
            return {};
          }
          case Artifact: {
            auto artifact = read_artifact(rd, repeats);
            if (!artifact) return read_fail(std::move(artifact.error()));
            out.artifact = std::move(*artifact);
            return {};
          }
          // NotNotarized, the one index without a case of its own. A member added to the enum
          // needs its own case above, or it would be read as this bool.
          default:
            return read_bool_into(rd, out.not_notarized);
        }
      });
  if (!seen) return read_fail(std::move(seen.error()));
  // programsRoot and notNotarized are left out of the list, so a record without them still reads
  // and keeps the values that the struct starts with.
  STATE_TRY(require(rd, kNames, *seen,
                    {Id, ProgramId, Version, Kind, Path, Launcher, InstalledAt, Verified, Artifact}));
  return out;
}

ReadResult<StoredManual> read_manual(Reader& rd, Repeats repeats) {
  static constexpr Names<3> kNames{"id", "programId", "path"};
  StoredManual out;
  auto seen =
      read_members(rd, "struct StoredManual", kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
          case 0:
            return read_text(rd, out.id);
          case 1:
            return read_text(rd, out.program_id);
          default:
            return read_path(rd, out.path);
        }
      });
  if (!seen) return read_fail(std::move(seen.error()));
  STATE_TRY(require(rd, kNames, *seen, {0, 1, 2}));
  return out;
}

ReadResult<StoredSetup> read_setup(Reader& rd, Repeats repeats) {
  // Must follow the order of kNames, as in read_installation; BackupsTaken is the index that falls
  // to default.
  enum : std::size_t {
    SetupId,
    PackId,
    ProgramId,
    ScopeId,
    PackVersion,
    AppliedAt,
    Status,
    FilesWritten,
    BackupsTaken,
  };
  static constexpr Names<9> kNames{"setupId",   "packId", "programId",    "scopeId",     "packVersion",
                                   "appliedAt", "status", "filesWritten", "backupsTaken"};
  StoredSetup out;
  auto seen = read_members(rd, "struct StoredSetup", kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
    switch (i) {
      case SetupId:
        return read_text(rd, out.setup_id);
      case PackId:
        return read_text(rd, out.pack_id);
      case ProgramId:
        return read_optional_text(rd, out.program_id);
      case ScopeId:
        return read_text(rd, out.scope_id);
      case PackVersion:
        return read_text(rd, out.pack_version);
      case AppliedAt:
        return read_text(rd, out.applied_at);
      case Status:
        return read_text(rd, out.status);
      case FilesWritten:
        return read_u32_into(rd, out.files_written);
      default:
        return read_u32_into(rd, out.backups_taken);
    }
  });
  if (!seen) return read_fail(std::move(seen.error()));
  // programId is the only member that may be missing, matching its optional field.
  STATE_TRY(require(rd, kNames, *seen,
                    {SetupId, PackId, ScopeId, PackVersion, AppliedAt, Status, FilesWritten, BackupsTaken}));
  return out;
}

ReadResult<ProjectIndexEntry> read_project(Reader& rd, Repeats repeats) {
  static constexpr Names<3> kNames{"id", "dir", "lastOpenedAt"};
  ProjectIndexEntry out;
  auto seen =
      read_members(rd, "struct ProjectIndexEntry", kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
          case 0:
            return read_text(rd, out.id);
          case 1:
            return read_path(rd, out.dir);
          default:
            return read_optional_text(rd, out.last_opened_at);
        }
      });
  if (!seen) return read_fail(std::move(seen.error()));
  // lastOpenedAt may be missing or null, while id and dir must be present.
  STATE_TRY(require(rd, kNames, *seen, {0, 1}));
  return out;
}

// program id -> installation id; the last of a repeated key wins.
ReadResult<void> read_preferred(Reader& rd, std::map<std::string, std::string>& out) {
  static constexpr std::string_view kExpecting = "a map";
  // The keys are free text here, so read_members with its fixed table does not fit. This map does
  // the same counting for keys known only at run time.
  std::map<std::string, std::size_t> ahead;
  const Reader::Mark start = rd.mark();
  STATE_TRY(rd.begin_object(kExpecting));
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(std::move(key.error()));
    if (!*key) break;
    ++ahead[std::move(**key)];
    STATE_TRY(rd.skip_value());
  }
  rd.reset(start);

  out.clear();
  STATE_TRY(rd.begin_object(kExpecting));
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(std::move(key.error()));
    if (!*key) return {};
    // In {"p":5,"p":"x"} the count of p is 2. The first value is skipped with 1 left, so its wrong
    // type does no harm, and the second brings the count to 0 and gives p the value x.
    if (--ahead[**key] > 0) {
      STATE_TRY(rd.skip_value());
      continue;
    }
    auto value = rd.read_string();
    if (!value) return read_fail(std::move(value.error()));
    out.insert_or_assign(std::move(**key), std::move(*value));
  }
}

// `migrate`: the document's schemaVersion has been replaced by 1 (whatever it
// held), so its value is not read at all.
ReadResult<PersistedState> read_state_root(Reader& rd, bool migrate) {
  // The order must match kNames below, and LibraryRoot falls to default.
  enum : std::size_t {
    SchemaVersion,
    CatalogHighestSequence,
    Installations,
    ManualInstallations,
    Preferred,
    Setups,
    ProjectIndex,
    LibraryRoot,
  };
  static constexpr Names<8> kNames{
      "schemaVersion", "catalogHighestSequence", "installations", "manualInstallations", "preferred",
      "setups",        "projectIndex",           "libraryRoot"};
  // Being constexpr, it can be used in the inner lambdas below without a capture.
  constexpr Repeats repeats = Repeats::LastWins;
  PersistedState out;
  auto seen =
      read_members(rd, "struct PersistedState", kNames, repeats, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
          case SchemaVersion:
            // With migrate set even a text or null is accepted as the version, because the value
            // is skipped whatever its type.
            if (migrate) return rd.skip_value();
            return read_u32_into(rd, out.schema_version);
          case CatalogHighestSequence:
            return read_u64_into(rd, out.catalog_highest_sequence);
          case Installations:
            return read_list(rd, out.installations, [](Reader& r) { return read_installation(r, repeats); });
          case ManualInstallations:
            return read_list(rd, out.manual_installations, [](Reader& r) { return read_manual(r, repeats); });
          case Preferred:
            return read_preferred(rd, out.preferred);
          case Setups:
            return read_list(rd, out.setups, [](Reader& r) { return read_setup(r, repeats); });
          case ProjectIndex:
            return read_list(rd, out.project_index, [](Reader& r) { return read_project(r, repeats); });
          default:
            return read_optional_path(rd, out.library_root);
        }
      });
  // No require call follows: any root member may be missing and then keeps its initial value, so
  // {} reads as a default state.
  if (!seen) return read_fail(std::move(seen.error()));
  // Set after reading, so that it holds whether or not the document had a schemaVersion.
  if (migrate) out.schema_version = kStateSchemaVersion;
  return out;
}

// --- Writing -------------------------------------------------------------------

void write_optional_path(json::Writer& w, std::string_view key,
                         const std::optional<std::filesystem::path>& value) {
  // The key is written even without a value, as null, which read_optional_path takes as absent.
  w.key(key);
  if (value) {
    w.string(fs_path_to_text(*value));
  } else {
    w.null();
  }
}

// The tag names and member names have to match those in read_launcher, or a saved launcher could
// not be loaded again.
void write_launcher(json::Writer& w, const StoredLauncher& launcher) {
  w.begin_object();
  if (const auto* exe = std::get_if<StoredLauncher::Exe>(&launcher.v)) {
    w.member("type", "exe");
    w.member("relExe", exe->rel_exe);
  } else if (const auto* app = std::get_if<StoredLauncher::MacApp>(&launcher.v)) {
    w.member("type", "macApp");
    w.member("relBundle", app->rel_bundle);
  } else {
    // The last alternative is fetched with std::get, which throws if the variant holds neither
    // this nor the two tested above.
    const auto& image = std::get<StoredLauncher::AppImage>(launcher.v);
    w.member("type", "appImage");
    w.member("relFile", image.rel_file);
    json::write_optional_member(w, "relAppRun", image.rel_app_run);
  }
  w.end_object();
}

void write_manual(json::Writer& w, const StoredManual& manual) {
  w.begin_object();
  w.member("id", manual.id);
  w.member("programId", manual.program_id);
  w.member("path", fs_path_to_text(manual.path));
  w.end_object();
}

// Writes the members that read_setup expects; every one it requires is written here.
void write_setup(json::Writer& w, const StoredSetup& setup) {
  w.begin_object();
  w.member("setupId", setup.setup_id);
  w.member("packId", setup.pack_id);
  json::write_optional_member(w, "programId", setup.program_id);
  w.member("scopeId", setup.scope_id);
  w.member("packVersion", setup.pack_version);
  w.member("appliedAt", setup.applied_at);
  w.member("status", setup.status);
  w.member("filesWritten", setup.files_written);
  w.member("backupsTaken", setup.backups_taken);
  w.end_object();
}

void write_project(json::Writer& w, const ProjectIndexEntry& project) {
  w.begin_object();
  w.member("id", project.id);
  w.member("dir", fs_path_to_text(project.dir));
  json::write_optional_member(w, "lastOpenedAt", project.last_opened_at);
  w.end_object();
}

// An empty vector gives an empty array, so the key is present in either case.
template <class T, class F>
void write_list(json::Writer& w, std::string_view key, const std::vector<T>& items, F&& write_item) {
  w.key(key);
  w.begin_array();
  for (const auto& item : items) write_item(w, item);
  w.end_array();
}

// JSON text must be UTF-8; a path or text that is not cannot be stored.
tl::expected<std::string, std::string> checked_utf8(std::string text) {
  // Compares the text with its lossy conversion: if that had to replace anything, the two differ
  // and the text is refused rather than stored changed.
  if (lossy_utf8(text) != text) return tl::unexpected(std::string("a text or path is not valid UTF-8"));
  return text;
}

// What the version check needs to know of a well-formed document.
struct DocumentShape {
  // The root object's schemaVersion when it is an integer of 2 or more, as
  // written (it may be far beyond 64 bits).
  std::optional<std::string> newer_version;
};

// Checks that the whole text is one JSON value (strictly: no trailing commas,
// valid UTF-8, nothing after it) and looks at the root's schemaVersion on the
// way. The version is judged from the number as written, so no width limit
// can turn a newer document into an older one.
ReadResult<DocumentShape> inspect_document(std::string_view text) {
  Reader rd(text);
  DocumentShape shape;
  auto kind = rd.peek_kind();
  if (!kind) return read_fail(std::move(kind.error()));
  // Any other root, such as [] or 5, is read through for its syntax and has no version. It passes
  // here and fails later, when load_state reads the model.
  if (*kind != json::ValueKind::Object) {
    STATE_TRY(rd.read_value());
  } else {
    STATE_TRY(rd.begin_object("a map"));
    while (true) {
      auto key = rd.next_key();
      if (!key) return read_fail(std::move(key.error()));
      if (!*key) break;
      if (**key != "schemaVersion") {
        // Other members are still read through, since a syntax error anywhere has to be found in
        // this pass.
        STATE_TRY(rd.read_value());
        continue;
      }
      // A repeated schemaVersion counts with its last occurrence.
      shape.newer_version.reset();
      auto value_kind = rd.peek_kind();
      if (!value_kind) return read_fail(std::move(value_kind.error()));
      // A schemaVersion that is a text, null or another kind does not count as newer; the model
      // pass skips its value.
      if (*value_kind != json::ValueKind::Number) {
        STATE_TRY(rd.read_value());
        continue;
      }
      const std::size_t begin = rd.offset();
      STATE_TRY(rd.read_number());
      // The digits are cut from the input by the offsets before and after the number, so they are
      // never converted to a fixed-width integer.
      const std::string_view literal = text.substr(begin, rd.offset() - begin);
      // Digits only, which rules out a sign, a fraction and an exponent. By this and the next test
      // 2, 10 and a number of forty digits are newer, while 0, 1, -3 and 2.5 are not.
      const bool integer = literal.find_first_not_of("0123456789") == std::string_view::npos;
      // JSON has no leading zeros, so more than one digit means 10 or more.
      if (integer && (literal.size() > 1 || literal[0] >= '2')) shape.newer_version = std::string(literal);
    }
  }
  // Fails when something other than the one root value remains in the text.
  STATE_TRY(rd.finish());
  return shape;
}


#undef STATE_TRY

}  // namespace

// --- Public JSON -------------------------------------------------------------------

void write_stored_installation(json::Writer& w, const StoredInstallation& installation) {
  // Keys are written in the order of kNames in read_installation. Reading does not depend on that
  // order, but the names must agree.
  w.begin_object();
  w.member("id", installation.id);
  w.member("programId", installation.program_id);
  w.member("version", installation.version);
  w.member("kind", installation.kind);
  w.member("path", fs_path_to_text(installation.path));
  w.key("launcher");
  write_launcher(w, installation.launcher);
  write_optional_path(w, "programsRoot", installation.programs_root);
  w.member("installedAt", installation.installed_at);
  // These two nested objects are written inline; read_verified and read_artifact read them and
  // require all of their members.
  w.key("verified");
  w.begin_object();
  w.member("sha256", installation.verified.sha256);
  w.member("catalogSequence", installation.verified.catalog_sequence);
  w.member("signatureChecked", installation.verified.signature_checked);
  w.end_object();
  w.key("artifact");
  w.begin_object();
  w.member("url", installation.artifact.url);
  w.member("kind", installation.artifact.kind);
  w.end_object();
  w.member("notNotarized", installation.not_notarized);
  w.end_object();
}

// Writes the schema version that the state holds and does not set it itself.
void write_persisted_state(json::Writer& w, const PersistedState& state) {
  w.begin_object();
  w.member("schemaVersion", state.schema_version);
  w.member("catalogHighestSequence", state.catalog_highest_sequence);
  write_list(w, "installations", state.installations, write_stored_installation);
  write_list(w, "manualInstallations", state.manual_installations, write_manual);
  // The map keeps its keys sorted, so the same preferences give the same text whatever order they
  // were added in.
  w.key("preferred");
  w.begin_object();
  for (const auto& [program, installation] : state.preferred) w.member(program, installation);
  w.end_object();
  write_list(w, "setups", state.setups, write_setup);
  write_list(w, "projectIndex", state.project_index, write_project);
  write_optional_path(w, "libraryRoot", state.library_root);
  w.end_object();
}

// The error is a plain message, given when the finished text is not valid UTF-8.
tl::expected<std::string, std::string> serialize_stored_installation(const StoredInstallation& installation) {
  json::Writer w(json::Style::Pretty);
  write_stored_installation(w, installation);
  return checked_utf8(w.take());
}

// The UTF-8 check covers the whole document, so a single bad path in any record makes the entire
// state fail to serialize.
tl::expected<std::string, std::string> serialize_persisted_state(const PersistedState& state) {
  json::Writer w(json::Style::Pretty);
  write_persisted_state(w, state);
  return checked_utf8(w.take());
}

// A repeated key is an error here, also inside the launcher, verified and artifact objects.
json::ReadResult<StoredInstallation> read_stored_installation(json::Reader& reader) {
  return read_installation(reader, Repeats::Refuse);
}

// Unlike load_state, this reads schemaVersion as a 32-bit number and keeps it, so a version of the
// wrong type is an error here.
json::ReadResult<PersistedState> read_persisted_state(json::Reader& reader) {
  return read_state_root(reader, /*migrate=*/false);
}

// --- The file ------------------------------------------------------------------------

std::filesystem::path state_file_path(const std::filesystem::path& data_dir) {
  return data_dir / kStateFileName;
}

// A missing file and a damaged one both give a default state, the damaged one only after it has
// been renamed. A newer file, one of the wrong shape and one that cannot be read give an error.
Result<PersistedState> load_state(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = state_file_path(data_dir);
  auto bytes = read_file(path);
  if (!bytes && bytes.error().kind == OsErrorKind::NotFound) return PersistedState{};
  // Any other read failure must not pass for an empty state, because saving that state later could
  // replace a file that is still good.
  if (!bytes) return fail(CoreError{IoError{IoOp::Read, path, std::move(bytes.error())}});
  const std::string& text = *bytes;

  auto shape = inspect_document(text);
  if (!shape) {
    auto moved = set_aside_corrupt_file(path);
    // If the damaged file cannot be renamed, loading fails, so a default state is not returned
    // while that file still has the name a save would write to.
    if (!moved) return fail(CoreError{std::move(moved.error())});
    spdlog::warn("state.json war beschädigt und liegt jetzt in {}", path_text(*moved));
    return PersistedState{};
  }
  // Decided before the model is read: a newer program may have added members
  // or changed types, and its file must stay as it is.
  if (shape->newer_version) {
    return fail(CoreError{CoreError::Internal{"state.json stammt von einer neueren App-Version (Schema " +
                                              *shape->newer_version + "); bitte die App aktualisieren"}});
  }

  // Migration: formats 0 and 1 differ only in the version number, which is
  // set to 1 for any root object, so its value is not read.
  auto state = json::read_document(text, [](Reader& rd) { return read_state_root(rd, /*migrate=*/true); });
  // The file stays as it is; the message says where it lies, so the user can
  // look at it or move it away.
  if (!state) return fail(CoreError{CoreError::Internal{"state.json nicht lesbar: " + state.error().text(), path}});
  // From here the state carries the current schema version, even if the file held 0 or none.
  return std::move(*state);
}

tl::expected<void, IoError> save_state(const std::filesystem::path& state_path, const PersistedState& state) {
  // Serializing comes first, so a text that is not valid UTF-8 fails before the file on disk is
  // touched. The message is wrapped as a write error for the same path, which gives callers one
  // error type for both failures.
  auto text = serialize_persisted_state(state);
  if (!text) {
    return tl::unexpected(
        IoError{IoOp::Write, state_path, OsError::custom(OsErrorKind::Other, text.error())});
  }
  // Ends the file with a line break, which JSON allows as white space after the root value.
  text->push_back('\n');
  return write_atomic(state_path, *text);
}

}  // namespace veltro
