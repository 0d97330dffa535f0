#pragma once

// state.json: the program's own record of what it did on this machine
// (installations it made or was shown, preferred installations, applied
// setups, remembered projects, the library folder, the catalog rollback
// guard). Read once at start, then held in memory by a StateStore and written
// back whole after every change.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace veltro {

inline constexpr std::string_view kStateFileName = "state.json";
// The only document version this program writes and reads.
inline constexpr std::uint32_t kStateSchemaVersion = 1;

// How an installation is started. JSON: an object tagged by "type"
// ("exe", "macApp", "appImage"), the tag written first.
struct StoredLauncher {
  struct Exe {
    std::string rel_exe;  // relative to the installation folder
    bool operator==(const Exe&) const = default;
  };
  struct MacApp {
    std::string rel_bundle;
    bool operator==(const MacApp&) const = default;
  };
  struct AppImage {
    std::string rel_file;
    // The start script of an unpacked image; when set, it is what gets started.
    std::optional<std::string> rel_app_run;
    bool operator==(const AppImage&) const = default;
  };
  std::variant<Exe, MacApp, AppImage> v;
  bool operator==(const StoredLauncher&) const = default;
};

struct StoredVerified {
  std::string sha256;  // 64 lower-case hex digits
  std::uint64_t catalog_sequence = 0;
  bool signature_checked = false;
  bool operator==(const StoredVerified&) const = default;
};

struct StoredArtifact {
  std::string url;
  // "Zip", "SevenZ", "TarXz", "TarGz", "Dmg", "AppImage", "Sfx7z" or "ExeInstaller".
  std::string kind;
  bool operator==(const StoredArtifact&) const = default;
};

// An installation the program made itself. Also embedded in the install journal.
struct StoredInstallation {
  std::string id;  // "veltro:{program}:{version}" for our own installs
  std::string program_id;
  std::string version;
  std::string kind;  // "veltro" for our own installs
  std::filesystem::path path;
  StoredLauncher launcher;
  std::optional<std::filesystem::path> programs_root;
  std::string installed_at;  // RFC 3339
  StoredVerified verified;
  StoredArtifact artifact;
  bool not_notarized = false;
  bool operator==(const StoredInstallation&) const = default;
};

// An installation the user added by hand.
struct StoredManual {
  std::string id;
  std::string program_id;
  std::filesystem::path path;  // the chosen program file or bundle
  bool operator==(const StoredManual&) const = default;
};

struct StoredSetup {
  std::string setup_id;  // unique within the list
  std::string pack_id;
  std::optional<std::string> program_id;
  std::string scope_id;
  std::string pack_version;
  std::string applied_at;  // RFC 3339
  std::string status;      // "applied", "partial" or "undone"
  std::uint32_t files_written = 0;
  std::uint32_t backups_taken = 0;
  bool operator==(const StoredSetup&) const = default;
};

// A project remembered outside the projects folder.
struct ProjectIndexEntry {
  std::string id;
  std::filesystem::path dir;
  std::optional<std::string> last_opened_at;  // RFC 3339
  bool operator==(const ProjectIndexEntry&) const = default;
};

// The root of state.json. Default-constructed it is the state of a first start.
struct PersistedState {
  std::uint32_t schema_version = kStateSchemaVersion;
  std::uint64_t catalog_highest_sequence = 0;
  std::vector<StoredInstallation> installations;
  std::vector<StoredManual> manual_installations;
  std::map<std::string, std::string> preferred;  // program id -> installation id, byte order
  std::vector<StoredSetup> setups;
  std::vector<ProjectIndexEntry> project_index;
  std::optional<std::filesystem::path> library_root;
  bool operator==(const PersistedState&) const = default;
};

// --- JSON ----------------------------------------------------------------------

// Every member in declared order, absent optionals as null.
void write_stored_installation(json::Writer& writer, const StoredInstallation& installation);
void write_persisted_state(json::Writer& writer, const PersistedState& state);

// Pretty text without a final line feed. Fails only when a text or path is not
// valid UTF-8 (JSON could not carry it).
tl::expected<std::string, std::string> serialize_stored_installation(const StoredInstallation& installation);
tl::expected<std::string, std::string> serialize_persisted_state(const PersistedState& state);

// One installation object read straight from text (the install journal): a
// repeated key fails with "duplicate field", unknown keys are skipped.
json::ReadResult<StoredInstallation> read_stored_installation(json::Reader& reader);

// The root object with the rules of state.json: members in any order, unknown
// ones skipped, and a key given twice in one object counts with its last
// occurrence (as if the text had been parsed into a tree first). No version
// check and no migration here; load_state does those.
json::ReadResult<PersistedState> read_persisted_state(json::Reader& reader);

// --- The file ------------------------------------------------------------------

std::filesystem::path state_file_path(const std::filesystem::path& data_dir);

// Reads state.json from the data folder, once at start:
//  - missing: the default state, nothing written;
//  - cannot be read: IoError op Read;
//  - not JSON: set aside (".corrupt-{seconds}"), a warning, the default state;
//    a failed rename is its IoError;
//  - a root object whose schemaVersion is an integer of 2 or more: Internal
//    "state.json stammt von einer neueren App-Version (Schema {}); ...", the
//    file untouched;
//  - JSON that does not fit: Internal "state.json nicht lesbar: {}" naming the
//    file (its display text gives the full path), the file untouched.
// A document without schemaVersion (format 0) is taken as format 1.
Result<PersistedState> load_state(const std::filesystem::path& data_dir);

// The whole state as pretty JSON plus one line feed, through write_atomic.
tl::expected<void, IoError> save_state(const std::filesystem::path& state_path, const PersistedState& state);

// --- The holder in App -----------------------------------------------------------

namespace detail {

template <class R>
struct StateUpdateResult {
  using type = Result<R>;
};
template <>
struct StateUpdateResult<void> {
  using type = Result<void>;
};
template <class T, class E>
struct StateUpdateResult<tl::expected<T, E>> {
  using type = tl::expected<T, E>;
};

template <class E>
E state_save_error(IoError&& error) {
  if constexpr (std::is_same_v<E, IoError>) {
    return std::move(error);
  } else {
    return E{std::move(error)};
  }
}

}  // namespace detail

// The path of state.json and the in-memory state behind one read-write lock.
// The state in memory is always one that was loaded or successfully saved.
class StateStore {
 public:
  StateStore(std::filesystem::path state_path, PersistedState state)
      : path_(std::move(state_path)), state_(std::move(state)) {}
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A copy of the whole state, taken under the read lock.
  PersistedState snapshot() const {
    std::shared_lock lock(mutex_);
    return state_;
  }

  // Runs `copy_out(const PersistedState&)` under the read lock and returns its
  // result; it must copy what it needs, since nothing may point into the state
  // after the lock is released.
  template <class F>
  auto read(F&& copy_out) const -> std::invoke_result_t<F&, const PersistedState&> {
    std::shared_lock lock(mutex_);
    return copy_out(static_cast<const PersistedState&>(state_));
  }

  // The one way to change the state: under the write lock, `change` edits a
  // copy; the copy is saved and only then replaces the state in memory. When
  // `change` fails or the save fails, memory and file stay as they were.
  //
  // `change(PersistedState&)` may return void, a value T, or a
  // tl::expected<T, E>. update returns Result<void>, Result<T>, or the same
  // tl::expected<T, E> respectively; a failed save arrives as the IoError
  // (wrapped as E{io} when E is not IoError itself, e.g. CoreError).
  template <class F>
  auto update(F&& change) ->
      typename detail::StateUpdateResult<std::invoke_result_t<F&, PersistedState&>>::type {
    using R = std::invoke_result_t<F&, PersistedState&>;
    using Out = typename detail::StateUpdateResult<R>::type;
    using E = typename Out::error_type;
    std::unique_lock lock(mutex_);
    PersistedState copy = state_;
    auto commit = [&]() -> tl::expected<void, IoError> {
      if (auto saved = save_state(path_, copy); !saved) return tl::unexpected(std::move(saved.error()));
      state_ = std::move(copy);
      return {};
    };
    if constexpr (std::is_void_v<R>) {
      change(copy);
      if (auto done = commit(); !done)
        return tl::unexpected(detail::state_save_error<E>(std::move(done.error())));
      return {};
    } else {
      auto outcome = change(copy);
      if constexpr (std::is_same_v<R, Out>) {
        if (!outcome) return outcome;
      }
      if (auto done = commit(); !done)
        return tl::unexpected(detail::state_save_error<E>(std::move(done.error())));
      return Out(std::move(outcome));
    }
  }

 private:
  std::filesystem::path path_;
  mutable std::shared_mutex mutex_;
  PersistedState state_;
};

}  // namespace veltro
