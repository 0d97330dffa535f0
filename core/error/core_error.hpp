#pragma once

// The error model of the core. Every operation returns its result or one of
// these values; nothing is thrown across module boundaries. Each type has a
// German display text (part of the interface), a diagnostic form for logs and,
// where an operating-system error lies on its path, a cause.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "error/enums.hpp"
#include "error/os_error.hpp"

namespace veltro {

// Path-rule violations of relative paths (see paths/rel_path.hpp for the rules).
enum class RelPathError : std::uint8_t {
  Empty,
  Absolute,
  DriveOrUnc,
  ParentTraversal,
  CurrentDirOrEmpty,
  InvalidChars,
  ReservedName,
  TrailingDotOrSpace,
  TooLong,
  Escapes,
  LinkInPath,
};

// German display text of a path-rule violation.
std::string_view rel_path_error_text(RelPathError error);
std::string_view rel_path_error_name(RelPathError error);

// One failed file-system or process operation.
struct IoError {
  IoOp op = IoOp::Read;
  std::optional<std::filesystem::path> path;
  OsError source;

  bool operator==(const IoError&) const = default;
};

IoError io_error_read(const std::filesystem::path& path, OsError source);
IoError io_error_write(const std::filesystem::path& path, OsError source);
// An IoError of our own making: the source is no system error, only `message`.
IoError path_error(IoOp op, const std::filesystem::path& path, std::string message);

struct BusyInfo {
  BusyReason reason = BusyReason::JobRunning;
  std::optional<std::string> job_id;

  bool operator==(const BusyInfo&) const = default;
};

// Variants that several unions share; each reads the same in every union.
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
struct InvalidInput {
  std::string field;
  std::string reason;
  bool operator==(const InvalidInput&) const = default;
};
struct PlanExpired {
  std::string plan_id;
  bool operator==(const PlanExpired&) const = default;
};
// Not enough room at `path`; an amount of 0 was not known.
struct DiskFull {
  std::filesystem::path path;
  std::uint64_t needed = 0, available = 0;
  bool operator==(const DiskFull&) const = default;
};

struct VerifyError {
  struct ChecksumMismatch {
    std::string file, expected, actual;
    bool operator==(const ChecksumMismatch&) const = default;
  };
  struct Signature {
    std::string message;
    bool operator==(const Signature&) const = default;
  };
  struct KeyNotAllowed {
    std::string key_id;
    bool operator==(const KeyNotAllowed&) const = default;
  };
  struct KeyExpired {
    std::string key_id;
    bool operator==(const KeyExpired&) const = default;
  };
  std::variant<ChecksumMismatch, Signature, KeyNotAllowed, KeyExpired, IoError, Cancelled> v;
  bool operator==(const VerifyError&) const = default;
};

// What a network failure was, as far as the user needs to know: the download
// code reads it from the system's codes (resolver, transfer library). Own means
// the message is a German text of our own and is shown as it is.
enum class NetworkFailure : std::uint8_t {
  Own,
  HostNotFound,    // the name does not resolve: offline, or no such server
  ResolverFailed,  // the name lookup itself failed
  Unreachable,     // no connection to the server
  Timeout,
  Tls,          // the secure connection could not be made
  Interrupted,  // the connection broke off while sending or receiving
  Other,
};

// German words for a failure that is not Own ("Der Server ließ sich nicht finden (keine Verbindung?)").
std::string_view network_failure_text(NetworkFailure failure);

struct DownloadError {
  struct HostNotAllowed {
    std::string host;
    bool operator==(const HostNotAllowed&) const = default;
  };
  struct InsecureUrl {
    std::string url;
    bool operator==(const InsecureUrl&) const = default;
  };
  struct Http {
    std::string host;
    std::uint16_t status = 0;
    bool operator==(const Http&) const = default;
  };
  struct Network {
    std::string host;
    std::string message;  // for Own the text shown, otherwise the system's text (for the log)
    bool retryable = false;
    NetworkFailure failure = NetworkFailure::Own;
    bool operator==(const Network&) const = default;
  };
  struct SizeMismatch {
    std::string file;
    std::uint64_t expected = 0, actual = 0;
    bool operator==(const SizeMismatch&) const = default;
  };
  struct TooLarge {
    std::uint64_t limit = 0;
    bool operator==(const TooLarge&) const = default;
  };
  std::variant<HostNotAllowed, InsecureUrl, Http, Network, SizeMismatch, TooLarge, VerifyError, IoError,
               Cancelled>
      v;
  bool operator==(const DownloadError&) const = default;
};

struct CatalogError {
  struct Parse {
    std::string message;
    bool operator==(const Parse&) const = default;
  };
  struct Schema {
    std::string path, reason;
    bool operator==(const Schema&) const = default;
  };
  struct Signature {
    std::string message;
    bool operator==(const Signature&) const = default;
  };
  struct UnknownKey {
    std::string key_id;
    bool operator==(const UnknownKey&) const = default;
  };
  struct Rollback {
    std::uint64_t current = 0, offered = 0;
    bool operator==(const Rollback&) const = default;
  };
  struct Incompatible {
    std::uint32_t schema = 0;
    std::string min_app;
    bool operator==(const Incompatible&) const = default;
  };
  struct HostNotAllowed {
    std::string host;
    bool operator==(const HostNotAllowed&) const = default;
  };
  struct NoArtifact {
    std::string program;
    Os os = Os::Windows;
    Arch arch = Arch::X86_64;
    bool operator==(const NoArtifact&) const = default;
  };
  struct NotFound {
    std::string id;
    bool operator==(const NotFound&) const = default;
  };
  std::variant<Parse, Schema, Signature, UnknownKey, Rollback, Incompatible, HostNotAllowed, NoArtifact,
               NotFound, IoError, DownloadError>
      v;
  bool operator==(const CatalogError&) const = default;
};

struct ArchiveError {
  struct Invalid {
    std::string message;
    bool operator==(const Invalid&) const = default;
  };
  struct UnsafeEntry {
    std::string entry;
    UnsafeEntryReason reason = UnsafeEntryReason::AbsolutePath;
    bool operator==(const UnsafeEntry&) const = default;
  };
  struct TooLarge {
    std::uint64_t limit = 0;
    bool operator==(const TooLarge&) const = default;
  };
  struct Unsupported {
    std::string kind;
    bool operator==(const Unsupported&) const = default;
  };
  // A write that ran out of room carries how much of the entry was still to come.
  std::variant<Invalid, UnsafeEntry, TooLarge, Unsupported, IoError, DiskFull, Cancelled> v;
  bool operator==(const ArchiveError&) const = default;
};

struct InstallError {
  struct NotFound {
    std::string installation_id;
    bool operator==(const NotFound&) const = default;
  };
  struct ConsentMismatch {
    std::string plan_id;
    bool operator==(const ConsentMismatch&) const = default;
  };
  struct VerificationFailed {
    std::string message;
    bool operator==(const VerificationFailed&) const = default;
  };
  using DiskFull = ::veltro::DiskFull;
  struct ProgramRunning {
    bool operator==(const ProgramRunning&) const = default;
  };
  struct Process {
    std::string message;
    bool operator==(const Process&) const = default;
  };
  std::variant<CatalogError, DownloadError, VerifyError, ArchiveError, IoError, NotFound, PlanExpired,
               ConsentMismatch, VerificationFailed, DiskFull, InvalidInput, ProgramRunning, Process, Cancelled>
      v;
  bool operator==(const InstallError&) const = default;
};

struct DetectError {
  struct NotRecognized {
    std::string program;
    std::filesystem::path path;
    bool operator==(const NotRecognized&) const = default;
  };
  struct UnknownProgram {
    std::string program;
    bool operator==(const UnknownProgram&) const = default;
  };
  std::variant<IoError, NotRecognized, UnknownProgram> v;
  bool operator==(const DetectError&) const = default;
};

struct LaunchError {
  struct UnknownProgram {
    std::string program;
    bool operator==(const UnknownProgram&) const = default;
  };
  struct NotLaunchable {
    std::string message;
    bool operator==(const NotLaunchable&) const = default;
  };
  struct Spawn {
    std::string program, reason;
    bool operator==(const Spawn&) const = default;
  };
  std::variant<UnknownProgram, NotLaunchable, Spawn> v;
  // The program the launch was for; launch_program fills it in.
  std::string program_id = {};
  bool operator==(const LaunchError&) const = default;
};

struct SetupError {
  struct InvalidPack {
    std::string message;
    bool operator==(const InvalidPack&) const = default;
  };
  struct NotFound {
    std::string pack_id;
    bool operator==(const NotFound&) const = default;
  };
  struct Unsupported {
    std::string pack;
    SetupUnsupportedReason reason = SetupUnsupportedReason::NoPack;
    bool operator==(const Unsupported&) const = default;
  };
  struct Conflict {
    std::vector<std::filesystem::path> paths;
    bool operator==(const Conflict&) const = default;
  };
  struct Process {
    std::string message;
    bool operator==(const Process&) const = default;
  };
  std::variant<InvalidPack, NotFound, Unsupported, PlanExpired, Conflict, InvalidInput, Process, RelPathError,
               IoError, Cancelled>
      v;
  bool operator==(const SetupError&) const = default;
};

struct LibraryError {
  struct NotConfigured {
    bool operator==(const NotConfigured&) const = default;
  };
  struct RootInvalid {
    RootInvalidReason reason = RootInvalidReason::NotADirectory;
    bool operator==(const RootInvalid&) const = default;
  };
  struct NotFound {
    std::string entry_id;
    bool operator==(const NotFound&) const = default;
  };
  struct PackInvalid {
    std::string message;
    bool operator==(const PackInvalid&) const = default;
  };
  std::variant<NotConfigured, RootInvalid, NotFound, PackInvalid, InvalidInput, ArchiveError, RelPathError,
               IoError, Cancelled>
      v;
  bool operator==(const LibraryError&) const = default;
};

struct PrintError {
  struct Decode {
    std::string message;
    // A sound file whose variant (colour mode, sample format) the decoder
    // does not read, rather than a damaged one; the message stays the same.
    bool unsupported_variant = false;
    bool operator==(const Decode&) const = default;
  };
  struct TooLarge {
    std::uint32_t width = 0, height = 0;
    std::uint64_t max_pixels = 0;
    bool operator==(const TooLarge&) const = default;
  };
  struct UnsupportedFormat {
    std::string format;
    bool operator==(const UnsupportedFormat&) const = default;
  };
  struct UnknownProfile {
    std::string profile_id;
    bool operator==(const UnknownProfile&) const = default;
  };
  struct Encode {
    std::string message;
    bool operator==(const Encode&) const = default;
  };
  // Decoding needed more memory than was free: no fault of the file.
  struct OutOfMemory {
    bool operator==(const OutOfMemory&) const = default;
  };
  std::variant<Decode, TooLarge, UnsupportedFormat, UnknownProfile, Encode, OutOfMemory, InvalidInput, IoError,
               Cancelled>
      v;
  bool operator==(const PrintError&) const = default;
};

struct ProjectError {
  struct NotFound {
    std::string project_id;
    bool operator==(const NotFound&) const = default;
  };
  struct TemplateNotFound {
    std::string template_id;
    bool operator==(const TemplateNotFound&) const = default;
  };
  std::variant<NotFound, TemplateNotFound, InvalidInput, RelPathError, IoError> v;
  bool operator==(const ProjectError&) const = default;
};

struct CoreError {
  struct NotFound {
    EntityKind entity = EntityKind::Program;
    std::string id;
    bool operator==(const NotFound&) const = default;
  };
  struct Busy {
    BusyInfo info;
    bool operator==(const Busy&) const = default;
  };
  struct Internal {
    std::string message;
    // The file the message is about. The display text names its full path
    // (the start-failure dialog shows it); the front end gets the message only.
    std::optional<std::filesystem::path> file = std::nullopt;
    bool operator==(const Internal&) const = default;
  };
  std::variant<CatalogError, DownloadError, VerifyError, InstallError, ArchiveError, DetectError, LaunchError,
               SetupError, LibraryError, PrintError, ProjectError, RelPathError, IoError, InvalidInput, NotFound,
               Cancelled, Busy, PlanExpired, Internal>
      v;
  bool operator==(const CoreError&) const = default;
};

template <class T>
using Result = tl::expected<T, CoreError>;

inline tl::unexpected<CoreError> fail(CoreError error) { return tl::unexpected<CoreError>(std::move(error)); }

CoreError invalid_input_error(std::string_view field, std::string_view reason);

// What the user reads of a network failure: its own message, or the German
// words for the kind of failure in place of the system's text.
std::string network_user_text(const DownloadError::Network& error);

// Display texts (German, values inserted as they are).
std::string io_error_text(const IoError& error);
std::string verify_error_text(const VerifyError& error);
std::string download_error_text(const DownloadError& error);
std::string catalog_error_text(const CatalogError& error);
std::string install_error_text(const InstallError& error);
std::string archive_error_text(const ArchiveError& error);
std::string detect_error_text(const DetectError& error);
std::string setup_error_text(const SetupError& error);
// The message, then the file's full path when it names one.
std::string internal_error_text(const CoreError::Internal& error);
std::string core_error_text(const CoreError& error);

// Diagnostic forms for log lines.
std::string diagnostic(const IoError& error);
std::string diagnostic(const BusyInfo& info);
std::string diagnostic(const VerifyError& error);
std::string diagnostic(const DownloadError& error);
std::string diagnostic(const CatalogError& error);
std::string diagnostic(const InstallError& error);
std::string diagnostic(const ArchiveError& error);
std::string diagnostic(const DetectError& error);
std::string diagnostic(const LaunchError& error);
std::string diagnostic(const SetupError& error);
std::string diagnostic(const LibraryError& error);
std::string diagnostic(const PrintError& error);
std::string diagnostic(const ProjectError& error);
std::string diagnostic(const CoreError& error);

// The operating-system error at the bottom of the chain, if an IoError lies on it.
const OsError* io_error_cause(const IoError& error);
const OsError* verify_error_cause(const VerifyError& error);
const OsError* download_error_cause(const DownloadError& error);
const OsError* catalog_error_cause(const CatalogError& error);
const OsError* core_error_cause(const CoreError& error);

}  // namespace veltro
