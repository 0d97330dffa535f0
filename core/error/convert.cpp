/*
 * Converts the core's nested error unions into the flat AppError that the user gets. The public
 * functions at the end choose the home folder and hand the error to one converter per area. Those
 * converters call each other for wrapped errors, so an IoError inside a download inside an
 * installation ends in the same from_io as a bare one. Paths that AppError carries as fields go
 * through display_path, so `home` is passed down to the converters that can meet one. Internal
 * errors get a fresh id and a log line during the conversion, so one error should be converted
 * once.
 */
#include "error/convert.hpp"

#include <spdlog/spdlog.h>

#include "error/thrown.hpp"
#include "paths/names.hpp"
#include "platform/platform.hpp"
#include "util/id.hpp"
#include "util/overloaded.hpp"
#include "util/visible_text.hpp"

namespace veltro {

namespace {

using Home = std::optional<std::filesystem::path>;

// Any alternative converts implicitly to the variant, so a call site names only the AppError
// struct it wants. The value is moved on into the result.
AppError make(AppError::Variant v) { return AppError{std::move(v)}; }

// A broken path rule has no AppError of its own: it becomes invalid input for the field "path".
// The rule's text is a string_view, hence the explicit string.
AppError path_rule(RelPathError e) {
  return make(AppError::InvalidInput{"path", std::string(rel_path_error_text(e))});
}
AppError invalid(const InvalidInput& e) { return make(AppError::InvalidInput{e.field, e.reason}); }
AppError cancelled() { return make(AppError::Cancelled{}); }
AppError plan_expired(const std::string& id) { return make(AppError::PlanExpired{id}); }
// The caller fixes the entity kind, because the area errors hold only an id: a missing catalog
// entry becomes Program, a missing installation becomes Installation, a missing setup pack becomes
// SetupScope.
AppError not_found(EntityKind entity, const std::string& id) { return make(AppError::NotFound{entity, id}); }

AppError from_verify(const VerifyError& error, const Home& home);
AppError from_download(const DownloadError& error, const Home& home);
AppError from_catalog(const CatalogError& error, const Home& home);

// For failures where the core itself knows the figures. from_io reports a full disk too, but has
// no byte counts to give.
AppError disk_full(const DiskFull& e, const Home& home) {
  return make(AppError::DiskFull{display_path(e.path, home), e.needed, e.available});
}

// The end of the chain for system failures from every area that can hold an IoError. Two kinds get
// an AppError of their own; the rest become a general Io error with the operation, the optional
// path and a readable text.
AppError from_io(const IoError& error, const Home& home) {
  // Stays empty when the error names no path. The two special cases below then show a placeholder,
  // while the general case passes the empty optional on.
  std::optional<std::string> shown;
  if (error.path) shown = display_path(*error.path, home);
  switch (error.source.kind) {
    // Both special cases return before the log call further down, so a denied permission or a full
    // disk leaves no log line here.
    case OsErrorKind::PermissionDenied:
      return make(AppError::PermissionDenied{shown.value_or("(unbekannt)")});
    case OsErrorKind::StorageFull:
      // The system reports only that the storage is full, not how much was needed or free, so both
      // counts are 0. Zero here means unknown, unlike the real figures from disk_full.
      return make(AppError::DiskFull{shown.value_or("(unbekannt)"), 0, 0});
    default: break;
  }
  // The user reads a system code's German description; the system's own words go to the log.
  if (error.source.domain == OsCodeDomain::Posix) spdlog::info("Systemfehler: {}", diagnostic(error));
  // `shown` is passed as an optional, so a reader of the Io error must expect a missing path.
  return make(AppError::Io{error.op, shown, error.source.user_text()});
}

// Errors that arrive here concern a downloaded file, so signature failures name Artifact as their
// subject; from_catalog names Catalog for its own. The visitor has no catch-all, so a new
// VerifyError variant does not compile until it gets a line here. The other visitors in this file
// work the same way.
AppError from_verify(const VerifyError& error, const Home& home) {
  return std::visit(
      Overloaded{
          [](const VerifyError::ChecksumMismatch& e) {
            return make(AppError::ChecksumMismatch{e.file, e.expected, e.actual});
          },
          [](const VerifyError::Signature& e) {
            return make(AppError::SignatureInvalid{SignatureSubject::Artifact, e.message});
          },
          [](const VerifyError::KeyNotAllowed& e) {
            // Key failures share SignatureInvalid with a bad signature. Only the reason text tells
            // them apart, so the key id must stay in it.
            return make(AppError::SignatureInvalid{SignatureSubject::Artifact, "Schlüssel nicht erlaubt: " + e.key_id});
          },
          [](const VerifyError::KeyExpired& e) {
            return make(AppError::SignatureInvalid{SignatureSubject::Artifact, "Schlüssel abgelaufen: " + e.key_id});
          },
          [&](const IoError& e) { return from_io(e, home); },
          [](const Cancelled&) { return cancelled(); },
      },
      error.v);
}

// A download can fail in its own ways or wrap a verification or system error. The wrapped ones are
// passed on whole, so a wrong checksum looks the same whether the check ran during a download or
// alone.
AppError from_download(const DownloadError& error, const Home& home) {
  return std::visit(Overloaded{
                        [](const DownloadError::HostNotAllowed& e) { return make(AppError::HostNotAllowed{e.host}); },
                        [](const DownloadError::InsecureUrl& e) { return make(AppError::InsecureUrl{e.url}); },
                        [](const DownloadError::Http& e) { return make(AppError::HttpStatus{e.host, e.status}); },
                        [](const DownloadError::Network& e) {
                          // The text is either the core's own message or a fixed German sentence
                          // for the failure kind; see network_user_text. `retryable` is passed on
                          // unchanged.
                          return make(AppError::Network{e.host, network_user_text(e), e.retryable});
                        },
                        [](const DownloadError::SizeMismatch& e) {
                          return make(AppError::SizeMismatch{e.file, e.expected, e.actual});
                        },
                        [](const DownloadError::TooLarge& e) { return make(AppError::ArchiveTooLarge{e.limit}); },
                        [&](const VerifyError& e) { return from_verify(e, home); },
                        [&](const IoError& e) { return from_io(e, home); },
                        [](const Cancelled&) { return cancelled(); },
                    },
                    error.v);
}

// Covers the catalog's own failures and, through from_download, those met while fetching it.
// HostNotAllowed exists in both unions and ends in the same AppError.
AppError from_catalog(const CatalogError& error, const Home& home) {
  return std::visit(
      Overloaded{
          [](const CatalogError::Parse& e) { return make(AppError::InvalidInput{"catalog", e.message}); },
          [](const CatalogError::Schema& e) {
            // Joins the place and the reason into one text, because InvalidInput has a single
            // reason: path "programs" and reason "missing" give "programs: missing".
            return make(AppError::InvalidInput{"catalog", e.path + ": " + e.reason});
          },
          [](const CatalogError::Signature& e) {
            // The subject separates a bad catalog signature from a bad file signature, which share
            // this AppError.
            return make(AppError::SignatureInvalid{SignatureSubject::Catalog, e.message});
          },
          [](const CatalogError::UnknownKey& e) {
            return make(AppError::SignatureInvalid{SignatureSubject::Catalog, "unbekannter Schlüssel " + e.key_id});
          },
          [](const CatalogError::Rollback& e) { return make(AppError::CatalogRollback{e.current, e.offered}); },
          [](const CatalogError::Incompatible& e) {
            return make(AppError::CatalogIncompatible{e.schema, e.min_app});
          },
          [](const CatalogError::HostNotAllowed& e) { return make(AppError::HostNotAllowed{e.host}); },
          [](const CatalogError::NoArtifact& e) { return make(AppError::UnsupportedPlatform{e.program, e.os, e.arch}); },
          [](const CatalogError::NotFound& e) { return not_found(EntityKind::Program, e.id); },
          [&](const IoError& e) { return from_io(e, home); },
          [&](const DownloadError& e) { return from_download(e, home); },
      },
      error.v);
}

// Used for archives met during an installation and for those the library reads. An archive kind
// that is not supported is folded into ArchiveInvalid, with the kind as its text.
AppError from_archive(const ArchiveError& error, const Home& home) {
  return std::visit(Overloaded{
                        // Entry names come from the archive: shown without their control characters.
                        [](const ArchiveError::Invalid& e) {
                          return make(AppError::ArchiveInvalid{visible_text(e.message)});
                        },
                        [](const ArchiveError::UnsafeEntry& e) {
                          // Only the entry name is free text from the archive. The reason is a
                          // fixed value of the core and needs no such treatment.
                          return make(AppError::ArchiveUnsafeEntry{visible_text(e.entry), e.reason});
                        },
                        [](const ArchiveError::TooLarge& e) { return make(AppError::ArchiveTooLarge{e.limit}); },
                        [](const ArchiveError::Unsupported& e) { return make(AppError::ArchiveInvalid{e.kind}); },
                        [&](const IoError& e) { return from_io(e, home); },
                        [&](const DiskFull& e) { return disk_full(e, home); },
                        [](const Cancelled&) { return cancelled(); },
                    },
                    error.v);
}

// An installation runs through catalog, download, verification and archive, so its union wraps all
// four. Wrapped errors go to their own converter and gain no installation context on the way.
AppError from_install(const InstallError& error, const Home& home) {
  return std::visit(
      Overloaded{
          [&](const CatalogError& e) { return from_catalog(e, home); },
          [&](const DownloadError& e) { return from_download(e, home); },
          [&](const VerifyError& e) { return from_verify(e, home); },
          [&](const ArchiveError& e) { return from_archive(e, home); },
          [&](const IoError& e) { return from_io(e, home); },
          [](const InstallError::NotFound& e) { return not_found(EntityKind::Installation, e.installation_id); },
          [](const PlanExpired& e) { return plan_expired(e.plan_id); },
          [](const InstallError::ConsentMismatch& e) { return make(AppError::ConsentMismatch{e.plan_id}); },
          [](const InstallError::VerificationFailed& e) { return make(AppError::InstallVerificationFailed{e.message}); },
          [&](const InstallError::DiskFull& e) { return disk_full(e, home); },
          [](const InvalidInput& e) { return invalid(e); },
          [](const InstallError::ProgramRunning&) {
            // No job holds the program here, so there is no job id to report. A CoreError::Busy,
            // by contrast, passes on the job id it carries, if any.
            return make(AppError::Busy{BusyReason::ProgramRunning, std::nullopt});
          },
          [](const InstallError::Process& e) { return make(AppError::InstallVerificationFailed{e.message}); },
          [](const Cancelled&) { return cancelled(); },
      },
      error.v);
}

// Only the system error keeps its own form. The remaining variants become invalid input for
// "detect", with the text from detect_error_text. As get_if is used instead of a full visitor, a
// new DetectError variant would compile here and take the second route.
AppError from_detect(const DetectError& error, const Home& home) {
  if (const auto* io = std::get_if<IoError>(&error.v)) return from_io(*io, home);
  return make(AppError::InvalidInput{"detect", detect_error_text(error)});
}

// Takes no home folder, because no LaunchError variant holds a path that must be shown.
AppError from_launch(const LaunchError& error) {
  // The id sits on the outer error, not in the variants, so the lambdas that need it capture it by
  // reference. It stays valid because the visit ends before `error` can go away.
  const std::string& id = error.program_id;
  return std::visit(Overloaded{
                        [](const LaunchError::UnknownProgram& e) { return not_found(EntityKind::Program, e.program); },
                        [&](const LaunchError::NotLaunchable& e) { return make(AppError::LaunchFailed{id, e.message}); },
                        [&](const LaunchError::Spawn& e) { return make(AppError::LaunchFailed{id, e.reason}); },
                    },
                    error.v);
}

// PlanExpired, InvalidInput, RelPathError and Cancelled are shared with other areas and use the
// small helpers at the top, so a change to one of those helpers shows up in each area that uses
// it.
AppError from_setup(const SetupError& error, const Home& home) {
  return std::visit(
      Overloaded{
          [](const SetupError::InvalidPack& e) { return make(AppError::PackInvalid{e.message}); },
          [](const SetupError::NotFound& e) { return not_found(EntityKind::SetupScope, e.pack_id); },
          [](const SetupError::Unsupported& e) { return make(AppError::SetupUnsupported{e.pack, e.reason}); },
          [](const PlanExpired& e) { return plan_expired(e.plan_id); },
          [&](const SetupError::Conflict& e) {
            std::vector<std::string> files;
            // The size is known beforehand, so the list is allocated once. The paths keep their
            // order and their number.
            files.reserve(e.paths.size());
            for (const auto& p : e.paths) files.push_back(display_path(p, home));
            return make(AppError::SetupConflict{std::move(files)});
          },
          [](const InvalidInput& e) { return invalid(e); },
          [](const SetupError::Process& e) { return make(AppError::InstallVerificationFailed{e.message}); },
          [](RelPathError e) { return path_rule(e); },
          [&](const IoError& e) { return from_io(e, home); },
          [](const Cancelled&) { return cancelled(); },
      },
      error.v);
}

// ArchiveError can occur here because the library reads exchange packs. RootInvalid passes its
// reason on as a value rather than as text.
AppError from_library(const LibraryError& error, const Home& home) {
  return std::visit(Overloaded{
                        [](const LibraryError::NotConfigured&) { return make(AppError::LibraryNotConfigured{}); },
                        [](const LibraryError::RootInvalid& e) { return make(AppError::LibraryRootInvalid{e.reason}); },
                        [](const LibraryError::NotFound& e) { return not_found(EntityKind::LibraryEntry, e.entry_id); },
                        [](const LibraryError::PackInvalid& e) { return make(AppError::PackInvalid{e.message}); },
                        [](const InvalidInput& e) { return invalid(e); },
                        [&](const ArchiveError& e) { return from_archive(e, home); },
                        [](RelPathError e) { return path_rule(e); },
                        [&](const IoError& e) { return from_io(e, home); },
                        [](const Cancelled&) { return cancelled(); },
                    },
                    error.v);
}

// Declared ahead because from_print calls it for the out-of-memory case, while the body stands
// further down.
AppError internal(const CoreError::Internal& e);

// Two variants end as internal errors, with an id for the user. Running out of memory goes through
// internal(), which also writes the log line.
AppError from_print(const PrintError& error, const Home& home) {
  return std::visit(
      Overloaded{
          [](const PrintError::Decode& e) {
            // A sound file of a kind the decoders do not read is no damaged one.
            if (e.unsupported_variant) return make(AppError::ImageUnsupported{e.message});
            // Reached only when the flag above is false: the decoder knows the kind of file but
            // could not read this one.
            return make(AppError::ImageDecode{e.message});
          },
          [](const PrintError::TooLarge& e) { return make(AppError::ImageTooLarge{e.width, e.height, e.max_pixels}); },
          [](const PrintError::UnsupportedFormat& e) {
            // The list names the formats offered instead, so it must be kept in step with what the
            // print code accepts.
            return make(AppError::UnsupportedFormat{e.format, {"png", "jpeg", "tiff", "webp"}});
          },
          [](const PrintError::UnknownProfile& e) { return not_found(EntityKind::PrintProfile, e.profile_id); },
          // The encoder's failures carry an id but no log line of their own.
          [](const PrintError::Encode& e) { return new_internal_error("Kodierung fehlgeschlagen: " + e.message); },
          [](const PrintError::OutOfMemory&) { return internal(CoreError::Internal{std::string(kOutOfMemoryText)}); },
          [](const InvalidInput& e) { return invalid(e); },
          [&](const IoError& e) { return from_io(e, home); },
          [](const Cancelled&) { return cancelled(); },
      },
      error.v);
}

// A missing project and a missing template both become NotFound and differ in the entity kind
// alone.
AppError from_project(const ProjectError& error, const Home& home) {
  return std::visit(Overloaded{
                        [](const ProjectError::NotFound& e) { return not_found(EntityKind::Project, e.project_id); },
                        [](const ProjectError::TemplateNotFound& e) {
                          return not_found(EntityKind::Template, e.template_id);
                        },
                        [](const InvalidInput& e) { return invalid(e); },
                        [](RelPathError e) { return path_rule(e); },
                        [&](const IoError& e) { return from_io(e, home); },
                    },
                    error.v);
}

// Each call draws a new id, so converting the same error twice would give two log lines and two
// ids. The user's id would then match only one of them.
AppError internal(const CoreError::Internal& e) {
  std::string id = new_id();
  // Must come before the return, which moves the id away. The log line and the AppError carry the
  // same message and id, so a user's report can be matched to the log.
  spdlog::error("interner Fehler: {} correlation_id={}", e.message, id);
  return make(AppError::Internal{e.message, std::move(id)});
}

}  // namespace

// The entry for any core error: it picks the converter by the variant held. Variants shared by
// several areas can also stand here directly and get the same result as when nested.
AppError to_app_error(const CoreError& error, const Home& home) {
  return std::visit(Overloaded{
                        [&](const CatalogError& e) { return from_catalog(e, home); },
                        [&](const DownloadError& e) { return from_download(e, home); },
                        [&](const VerifyError& e) { return from_verify(e, home); },
                        [&](const InstallError& e) { return from_install(e, home); },
                        [&](const ArchiveError& e) { return from_archive(e, home); },
                        [&](const DetectError& e) { return from_detect(e, home); },
                        [](const LaunchError& e) { return from_launch(e); },
                        [&](const SetupError& e) { return from_setup(e, home); },
                        [&](const LibraryError& e) { return from_library(e, home); },
                        [&](const PrintError& e) { return from_print(e, home); },
                        [&](const ProjectError& e) { return from_project(e, home); },
                        [](RelPathError e) { return path_rule(e); },
                        [&](const IoError& e) { return from_io(e, home); },
                        [](const InvalidInput& e) { return invalid(e); },
                        [](const CoreError::NotFound& e) { return not_found(e.entity, e.id); },
                        [](const Cancelled&) { return cancelled(); },
                        [](const CoreError::Busy& e) { return make(AppError::Busy{e.info.reason, e.info.job_id}); },
                        [](const PlanExpired& e) { return plan_expired(e.plan_id); },
                        [](const CoreError::Internal& e) { return internal(e); },
                    },
                    error.v);
}

// Asks the platform for the home folder on each call. Callers that need a fixed folder use the
// two-argument form.
AppError to_app_error(const CoreError& error) { return to_app_error(error, platform::home_dir()); }

// Takes the error over: it is moved into a local and destroyed when the function returns, so the
// caller's object is left moved-from and should not be read again.
AppError to_app_error_owned(CoreError&& error) {
  CoreError owned = std::move(error);
  return to_app_error(owned);
}

// Entry points for code that holds an area error and has not wrapped it in a CoreError. They call
// the same converters as to_app_error, so the result does not depend on the route.
AppError app_error_from_io(const IoError& error, const Home& home) { return from_io(error, home); }
AppError app_error_from_io(const IoError& error) { return from_io(error, platform::home_dir()); }
AppError app_error_from_catalog(const CatalogError& error) { return from_catalog(error, platform::home_dir()); }
AppError app_error_from_download(const DownloadError& error) { return from_download(error, platform::home_dir()); }
AppError app_error_from_verify(const VerifyError& error) { return from_verify(error, platform::home_dir()); }

}  // namespace veltro
