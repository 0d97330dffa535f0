/*
 * Gives each core error three views: a German sentence for display, a structured diagnostic form
 * for logs, and a pointer to the system error behind it. Each view visits the error's variant,
 * treats the area's own cases inline and hands nested area errors to that area's function.
 * Variants that several unions share go to the overload sets text_of and diag_of through a generic
 * lambda at the end of the visitor. Display text passes nested errors through without a prefix,
 * whereas the diagnostic form names each level it passes. Nothing here keeps state or writes to
 * the log.
 */
#include "error/core_error.hpp"

#include <initializer_list>
#include <utility>

#include "error/thrown.hpp"
#include "util/text.hpp"
#include "util/overloaded.hpp"

namespace veltro {

namespace {

// Takes the widest unsigned type, so HTTP status codes, pixel sizes and byte counts can share one
// helper. Negative values must not be passed: they would wrap to huge numbers.
std::string num(std::uint64_t v) { return std::to_string(v); }

// Display text of the variants every union shares.
std::string text_of(const InvalidInput& e) { return "ungültige Eingabe `" + e.field + "`: " + e.reason; }
// An expired plan and an unknown one give the same text, because the error carries only the id.
std::string text_of(const PlanExpired& e) { return "Plan `" + e.plan_id + "` abgelaufen oder unbekannt"; }
std::string text_of(const Cancelled&) { return "abgebrochen"; }
// Forwards to the public function, so an IoError reads the same alone and inside any union.
std::string text_of(const IoError& e) { return io_error_text(e); }
std::string text_of(RelPathError e) { return std::string(rel_path_error_text(e)); }
// With path /data, 500 bytes needed and 120 available this gives "nicht genug Platz in /data: 500
// Bytes nötig, 120 frei". The figures are raw bytes without rounding or units.
std::string text_of(const DiskFull& e) {
  return "nicht genug Platz in " + path_text(e.path) + ": " + num(e.needed) + " Bytes nötig, " + num(e.available) +
         " frei";
}

// --- Diagnostic building blocks ------------------------------------------------

std::string q(const std::string& s) { return debug_quote(s); }
// Turns the path into text first, so paths and strings are quoted by the same rule in the
// diagnostic form.
std::string q(const std::filesystem::path& p) { return debug_quote(path_text(p)); }

// Writes a variant with one unnamed value: name "Path" and value "Absolute" give Path(Absolute).
// The value goes in unchanged, so free text must pass through q() before, while numbers, fixed
// names and nested diagnostics go in bare.
std::string tuple(std::string_view name, const std::string& value) {
  return std::string(name) + "(" + value + ")";
}

// Writes a variant with named fields: "TooLarge" with limit 1024 gives TooLarge { limit: 1024 }.
// Fields appear in the order of the call. The values are inserted as they are, so the caller
// quotes free text. An empty list would leave two spaces between the braces; variants without data
// return their bare name instead.
std::string record(std::string_view name, std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  std::string out(name);
  out += " { ";
  // Puts the separator in front of each field except the first, so no comma is left at the end.
  bool first = true;
  for (const auto& [field, value] : fields) {
    if (!first) out += ", ";
    first = false;
    out += field;
    out += ": ";
    out += value;
  }
  out += " }";
  return out;
}

// Names the failure kind for the diagnostic form only; the user's sentence comes from
// network_failure_text.
std::string_view failure_name(NetworkFailure failure) {
  static constexpr std::string_view names[] = {"Own",     "HostNotFound", "ResolverFailed", "Unreachable",
                                               "Timeout", "Tls",          "Interrupted",    "Other"};
  // The enumerator's value is the index, so the table must list the names in the order of the enum
  // and hold one for each enumerator. Whoever adds or moves an enumerator must change the table in
  // the same step.
  return names[static_cast<std::size_t>(failure)];
}

// First of the diag_of overloads, the counterpart of text_of for the diagnostic form. A variant
// shared by several unions needs an overload in both sets, or the generic lambdas in the visitors
// do not compile for it.
std::string diag_of(const InvalidInput& e) {
  return record("InvalidInput", {{"field", q(e.field)}, {"reason", q(e.reason)}});
}
std::string diag_of(const PlanExpired& e) { return tuple("PlanExpired", q(e.plan_id)); }
std::string diag_of(const Cancelled&) { return "Cancelled"; }
// Wraps the full record, so the result has two levels: Io(IoError { op: ..., path: ..., source:
// ... }).
std::string diag_of(const IoError& e) { return tuple("Io", diagnostic(e)); }
// Uses the fixed rule name, not the German sentence, and leaves it unquoted because it is no free
// text.
std::string diag_of(RelPathError e) { return tuple("Path", std::string(rel_path_error_name(e))); }
std::string diag_of(const DiskFull& e) {
  return record("DiskFull", {{"path", q(e.path)}, {"needed", num(e.needed)}, {"available", num(e.available)}});
}

}  // namespace

// --- RelPathError ------------------------------------------------------------

std::string_view rel_path_error_text(RelPathError error) {
  // Has no default case, so compilers that check enum switches can report an enumerator without a
  // text. The views point to string literals and stay valid for the whole run.
  switch (error) {
    case RelPathError::Empty: return "leerer Pfad";
    case RelPathError::Absolute: return "absoluter Pfad";
    case RelPathError::DriveOrUnc: return "Laufwerks- oder UNC-Präfix";
    case RelPathError::ParentTraversal: return "`..` im Pfad";
    case RelPathError::CurrentDirOrEmpty: return "`.` oder leere Komponente im Pfad";
    case RelPathError::InvalidChars: return "unzulässige Zeichen";
    case RelPathError::ReservedName: return "reservierter Name";
    case RelPathError::TrailingDotOrSpace: return "Komponente endet mit Punkt oder Leerzeichen";
    case RelPathError::TooLong: return "Komponente zu lang";
    case RelPathError::Escapes: return "Pfad verlässt den erlaubten Ordner";
    case RelPathError::LinkInPath:
      return "Verknüpfung (Symlink oder Junction) im Pfad: Veltro Studio schreibt nicht durch Verknüpfungen";
  }
  // Reached only for a value outside the listed enumerators; the function then returns an empty
  // text instead of running off its end.
  return "";
}

// The language-neutral name for the diagnostic form, next to the German sentence above. A new rule
// needs an entry in both functions.
std::string_view rel_path_error_name(RelPathError error) {
  static constexpr std::string_view names[] = {
      "Empty",        "Absolute", "DriveOrUnc", "ParentTraversal", "CurrentDirOrEmpty", "InvalidChars",
      "ReservedName", "TrailingDotOrSpace",     "TooLong",         "Escapes",           "LinkInPath"};
  // Indexed by the enumerator's value: the eleven names must stand in the order of the enum, since
  // a swapped pair would compile and report the wrong rule.
  return names[static_cast<std::size_t>(error)];
}

// --- Network failures --------------------------------------------------------

std::string_view network_failure_text(NetworkFailure failure) {
  // Fixed sentences, one per failure kind. They hold no host name; callers that want it add it
  // themselves, as download_error_text does.
  switch (failure) {
    // Empty on purpose: for Own the text lies in the error's message, which this function does not
    // see. Use network_user_text to get a text in that case.
    case NetworkFailure::Own: return "";
    case NetworkFailure::HostNotFound: return "Der Server ließ sich nicht finden (keine Verbindung?)";
    case NetworkFailure::ResolverFailed: return "Die Namensauflösung ist fehlgeschlagen";
    case NetworkFailure::Unreachable: return "Der Server ist nicht erreichbar";
    case NetworkFailure::Timeout: return "Der Server antwortet nicht (Zeitüberschreitung)";
    case NetworkFailure::Tls: return "Die sichere Verbindung ließ sich nicht aufbauen";
    case NetworkFailure::Interrupted: return "Die Verbindung ist abgebrochen";
    case NetworkFailure::Other: return "Die Übertragung ist fehlgeschlagen";
  }
  return "";
}

// Chooses what the user reads. For Own the core wrote the message itself, so it is shown. For the
// other kinds the message is left out in favour of the fixed sentence and appears only in the
// diagnostic form.
std::string network_user_text(const DownloadError::Network& error) {
  if (error.failure == NetworkFailure::Own) return error.message;
  return std::string(network_failure_text(error.failure));
}

// --- Constructors ------------------------------------------------------------

IoError io_error_read(const std::filesystem::path& path, OsError source) {
  return IoError{IoOp::Read, path, std::move(source)};
}

IoError io_error_write(const std::filesystem::path& path, OsError source) {
  return IoError{IoOp::Write, path, std::move(source)};
}

// For failures the core finds itself, without a system code. The kind is Other, so the conversion
// to AppError treats it as a general Io error, never as a denied permission or a full disk.
IoError path_error(IoOp op, const std::filesystem::path& path, std::string message) {
  return IoError{op, path, OsError::custom(OsErrorKind::Other, std::move(message))};
}

// Copies both views into strings, so the arguments may point to temporaries. The result is already
// a CoreError and can be returned or thrown without more wrapping.
CoreError invalid_input_error(std::string_view field, std::string_view reason) {
  return CoreError{InvalidInput{std::string(field), std::string(reason)}};
}

// --- Display texts -------------------------------------------------------------

std::string io_error_text(const IoError& error) {
  // Builds operation, space, path, colon and system text. Without a path the space before the
  // colon stays, so the operation is followed directly by " : ".
  std::string out(variant_name(error.op));
  out += ' ';
  if (error.path) out += path_text(*error.path);
  out += ": ";
  // Uses the source's text(), whereas from_io in the conversion to AppError takes user_text(); a
  // change to one does not reach the other.
  out += error.source.text();
  return out;
}

// The generic lambda at the end takes what the lines above do not name, here the IoError and
// Cancelled variants. An exact non-template match wins over it, so its position does not matter.
// The other display visitors follow this pattern.
std::string verify_error_text(const VerifyError& error) {
  return std::visit(Overloaded{
                        [](const VerifyError::ChecksumMismatch& e) {
                          // For file a.zip with expected "12" and actual "34" this gives
                          // "Prüfsumme von a.zip stimmt nicht (erwartet 12, erhalten 34)".
                          return "Prüfsumme von " + e.file + " stimmt nicht (erwartet " + e.expected +
                                 ", erhalten " + e.actual + ")";
                        },
                        [](const VerifyError::Signature& e) { return "Signatur ungültig: " + e.message; },
                        [](const VerifyError::KeyNotAllowed& e) { return "Schlüssel nicht erlaubt: " + e.key_id; },
                        [](const VerifyError::KeyExpired& e) { return "Schlüssel abgelaufen: " + e.key_id; },
                        [](const auto& e) { return text_of(e); },
                    },
                    error.v);
}

// VerifyError needs its own line because text_of has no overload for it. The same holds for each
// nested area error in the visitors below.
std::string download_error_text(const DownloadError& error) {
  return std::visit(
      Overloaded{
          [](const DownloadError::HostNotAllowed& e) { return "Host nicht erlaubt: " + e.host; },
          [](const DownloadError::InsecureUrl& e) { return "unsichere Adresse: " + e.url; },
          [](const DownloadError::Http& e) { return "HTTP-Status " + num(e.status) + " von " + e.host; },
          [](const DownloadError::Network& e) { return "Netzwerkfehler bei " + e.host + ": " + network_user_text(e); },
          [](const DownloadError::SizeMismatch& e) {
            // Expected size first, received size second: 1000 and 900 for a.zip give "Größe von
            // a.zip stimmt nicht (erwartet 1000, erhalten 900)".
            return "Größe von " + e.file + " stimmt nicht (erwartet " + num(e.expected) + ", erhalten " +
                   num(e.actual) + ")";
          },
          [](const DownloadError::TooLarge& e) { return "Antwort größer als erlaubt (" + num(e.limit) + " Bytes)"; },
          [](const VerifyError& e) { return verify_error_text(e); },
          [](const auto& e) { return text_of(e); },
      },
      error.v);
}

// Wrapped download errors come back without a catalog prefix, so a network failure while fetching
// the catalog reads like any other network failure.
std::string catalog_error_text(const CatalogError& error) {
  return std::visit(
      Overloaded{
          [](const CatalogError::Parse& e) { return "Katalog nicht lesbar: " + e.message; },
          [](const CatalogError::Schema& e) { return "Katalog verletzt das Schema bei " + e.path + ": " + e.reason; },
          [](const CatalogError::Signature& e) { return "Katalogsignatur ungültig: " + e.message; },
          [](const CatalogError::UnknownKey& e) { return "unbekannter Schlüssel: " + e.key_id; },
          [](const CatalogError::Rollback& e) {
            // The current number comes first, then the one offered: with 7 in use and 5 offered it
            // reads "aktuell 7, angeboten 5".
            return "Katalog zurückgesetzt (aktuell " + num(e.current) + ", angeboten " + num(e.offered) + ")";
          },
          [](const CatalogError::Incompatible& e) {
            // The schema is a number and goes through num(), while the minimum app version is
            // already text.
            return "Katalog braucht eine neuere App (Schema " + num(e.schema) + ", mindestens " + e.min_app + ")";
          },
          [](const CatalogError::HostNotAllowed& e) { return "Host nicht erlaubt: " + e.host; },
          [](const CatalogError::NoArtifact& e) {
            // Takes json_name for system and architecture, while the diagnostic form takes
            // variant_name for the same two values.
            return "kein Paket für " + e.program + " auf " + std::string(json_name(e.os)) + "/" +
                   std::string(json_name(e.arch));
          },
          [](const CatalogError::NotFound& e) { return "nicht im Katalog: " + e.id; },
          [](const DownloadError& e) { return download_error_text(e); },
          [](const auto& e) { return text_of(e); },
      },
      error.v);
}

// Shared by installation and library errors. DiskFull, IoError and Cancelled fall to the generic
// lambda and so to text_of.
std::string archive_error_text(const ArchiveError& error) {
  return std::visit(Overloaded{
                        [](const ArchiveError::Invalid& e) { return "Archiv ungültig: " + e.message; },
                        [](const ArchiveError::UnsafeEntry& e) {
                          // The reason is an enum value and is shown by its variant name, not by a
                          // German sentence.
                          return "unsicherer Eintrag `" + e.entry + "`: " + std::string(variant_name(e.reason));
                        },
                        [](const ArchiveError::TooLarge& e) { return "Archiv zu groß (Grenze " + num(e.limit) + " Bytes)"; },
                        [](const ArchiveError::Unsupported& e) { return "Archivart nicht unterstützt: " + e.kind; },
                        [](const auto& e) { return text_of(e); },
                    },
                    error.v);
}

// Joins four nested areas and the installation's own cases. PlanExpired, InvalidInput, DiskFull,
// IoError and Cancelled take the generic route.
std::string install_error_text(const InstallError& error) {
  return std::visit(
      Overloaded{
          [](const CatalogError& e) { return catalog_error_text(e); },
          [](const DownloadError& e) { return download_error_text(e); },
          [](const VerifyError& e) { return verify_error_text(e); },
          [](const ArchiveError& e) { return archive_error_text(e); },
          [](const InstallError::NotFound& e) { return "Installation `" + e.installation_id + "` unbekannt"; },
          [](const InstallError::ConsentMismatch& e) { return "Zustimmung passt nicht zum Plan `" + e.plan_id + "`"; },
          [](const InstallError::VerificationFailed& e) { return "Inhalt unerwartet: " + e.message; },
          [](const InstallError::ProgramRunning&) { return std::string("Programm läuft noch"); },
          [](const InstallError::Process& e) { return "Hilfsprogramm fehlgeschlagen: " + e.message; },
          [](const auto& e) { return text_of(e); },
      },
      error.v);
}

// Has no generic lambda: IoError is the one shared variant and is named directly, so any new
// variant must be added by hand. The conversion to AppError uses this text for the detect errors
// that are no IoError.
std::string detect_error_text(const DetectError& error) {
  return std::visit(Overloaded{
                        [](const DetectError::NotRecognized& e) {
                          return "keine " + e.program + "-Installation erkannt in " + path_text(e.path);
                        },
                        [](const DetectError::UnknownProgram& e) { return "unbekanntes Programm `" + e.program + "`"; },
                        [](const IoError& e) { return io_error_text(e); },
                    },
                    error.v);
}

namespace {

// Local to this file and reached through core_error_text. No shared variant occurs in LaunchError,
// so each case is written out.
std::string launch_error_text(const LaunchError& error) {
  return std::visit(Overloaded{
                        [](const LaunchError::UnknownProgram& e) { return "Programm `" + e.program + "` unbekannt"; },
                        [](const LaunchError::NotLaunchable& e) { return "Installation nicht startbar: " + e.message; },
                        [](const LaunchError::Spawn& e) { return "Start von " + e.program + " fehlgeschlagen: " + e.reason; },
                    },
                    error.v);
}

// Formats a list as [a, b] with each path quoted; an empty list gives []. Used for the display
// text of a setup conflict as well as for its diagnostic form, so a change here shows in both.
std::string paths_diagnostic(const std::vector<std::filesystem::path>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ", ";
    out += q(paths[i]);
  }
  out += "]";
  return out;
}

// The literal in the first case is wrapped in std::string because std::visit needs the same return
// type from each lambda; the cases that join strings yield one already.
std::string library_error_text(const LibraryError& error) {
  return std::visit(Overloaded{
                        [](const LibraryError::NotConfigured&) { return std::string("Bibliothek nicht eingerichtet"); },
                        [](const LibraryError::RootInvalid& e) {
                          return "Wurzelordner ungültig: " + std::string(variant_name(e.reason));
                        },
                        [](const LibraryError::NotFound& e) { return "Eintrag `" + e.entry_id + "` unbekannt"; },
                        [](const LibraryError::PackInvalid& e) { return "Austauschpaket ungültig: " + e.message; },
                        [](const ArchiveError& e) { return archive_error_text(e); },
                        [](const auto& e) { return text_of(e); },
                    },
                    error.v);
}

// OutOfMemory uses the shared constant, the same text that the conversion to AppError puts into
// its internal error.
std::string print_error_text(const PrintError& error) {
  return std::visit(Overloaded{
                        [](const PrintError::Decode& e) { return "Bild nicht lesbar: " + e.message; },
                        [](const PrintError::TooLarge& e) {
                          // The image is given by its sides but the limit as a total of pixels.
                          // With 12000, 9000 and a limit of 100000000 it reads "12000 x 9000
                          // (höchstens 100000000 Pixel)"; the product, 108000000, is what exceeds
                          // the limit.
                          return "Bild zu groß: " + num(e.width) + " x " + num(e.height) + " (höchstens " +
                                 num(e.max_pixels) + " Pixel)";
                        },
                        [](const PrintError::UnsupportedFormat& e) { return "Format `" + e.format + "` nicht unterstützt"; },
                        [](const PrintError::UnknownProfile& e) { return "Profil unbekannt: " + e.profile_id; },
                        [](const PrintError::Encode& e) { return "Kodierung fehlgeschlagen: " + e.message; },
                        [](const PrintError::OutOfMemory&) { return std::string(kOutOfMemoryText); },
                        [](const auto& e) { return text_of(e); },
                    },
                    error.v);
}

// InvalidInput, RelPathError and IoError have no line here and are answered by text_of.
std::string project_error_text(const ProjectError& error) {
  return std::visit(Overloaded{
                        [](const ProjectError::NotFound& e) { return "Projekt `" + e.project_id + "` unbekannt"; },
                        [](const ProjectError::TemplateNotFound& e) { return "Vorlage `" + e.template_id + "` unbekannt"; },
                        [](const auto& e) { return text_of(e); },
                    },
                    error.v);
}

}  // namespace

// Stands outside the unnamed namespace because other files may call it, but after
// paths_diagnostic, which it needs for the conflict case.
std::string setup_error_text(const SetupError& error) {
  return std::visit(Overloaded{
                        [](const SetupError::InvalidPack& e) { return "Paket ungültig: " + e.message; },
                        [](const SetupError::NotFound& e) { return "Paket `" + e.pack_id + "` unbekannt"; },
                        [](const SetupError::Unsupported& e) {
                          // Names the pack in brackets and then the reason as its enum name; the
                          // reason has no German sentence of its own here.
                          return "Einrichtung nicht möglich (" + e.pack + "): " + std::string(variant_name(e.reason));
                        },
                        [](const SetupError::Conflict& e) { return "Konflikt bei " + paths_diagnostic(e.paths); },
                        [](const SetupError::Process& e) { return "Hilfsprogramm fehlgeschlagen: " + e.message; },
                        [](const auto& e) { return text_of(e); },
                    },
                    error.v);
}

std::string internal_error_text(const CoreError::Internal& error) {
  // The file is optional. When present, its location is added after a semicolon so that the reader
  // can find it; otherwise the message stands alone.
  if (!error.file) return error.message;
  return error.message + "; die Datei liegt in " + path_text(*error.file);
}

// The display entry for any core error. Each area answers for itself, so the result equals the
// text of the area error alone. New areas need a line here, or the generic lambda fails to compile
// for want of a text_of overload.
std::string core_error_text(const CoreError& error) {
  return std::visit(Overloaded{
                        [](const CatalogError& e) { return catalog_error_text(e); },
                        [](const DownloadError& e) { return download_error_text(e); },
                        [](const VerifyError& e) { return verify_error_text(e); },
                        [](const InstallError& e) { return install_error_text(e); },
                        [](const ArchiveError& e) { return archive_error_text(e); },
                        [](const DetectError& e) { return detect_error_text(e); },
                        [](const LaunchError& e) { return launch_error_text(e); },
                        [](const SetupError& e) { return setup_error_text(e); },
                        [](const LibraryError& e) { return library_error_text(e); },
                        [](const PrintError& e) { return print_error_text(e); },
                        [](const ProjectError& e) { return project_error_text(e); },
                        [](const CoreError::NotFound& e) {
                          // The entity appears by its variant name in front of the id. The area
                          // errors have their own German nouns instead, such as "Projekt" or
                          // "Vorlage".
                          return std::string(variant_name(e.entity)) + " `" + e.id + "` unbekannt";
                        },
                        [](const CoreError::Busy& e) { return "beschäftigt: " + diagnostic(e.info); },
                        [](const CoreError::Internal& e) { return internal_error_text(e); },
                        [](const auto& e) { return text_of(e); },
                    },
                    error.v);
}

// --- Diagnostic forms ----------------------------------------------------------

std::string diagnostic(const IoError& error) {
  // First of the diagnostic overloads, which show each field under its own name. An absent path is
  // written as None and a present one as Some(...), so a missing path cannot be confused with an
  // empty one.
  return record("IoError", {{"op", std::string(variant_name(error.op))},
                            {"path", error.path ? tuple("Some", q(*error.path)) : std::string("None")},
                            {"source", error.source.diagnostic()}});
}

std::string diagnostic(const BusyInfo& info) {
  // Follows the same Some and None rule for the job id. The display text for a busy core reuses
  // this record, so its layout is visible there too.
  return record("BusyInfo", {{"reason", std::string(variant_name(info.reason))},
                             {"job_id", info.job_id ? tuple("Some", q(*info.job_id)) : std::string("None")}});
}

// The variant name leads each form, so two key failures with the same id stay distinct:
// KeyNotAllowed(...) and KeyExpired(...).
std::string diagnostic(const VerifyError& error) {
  return std::visit(Overloaded{
                        [](const VerifyError::ChecksumMismatch& e) {
                          return record("ChecksumMismatch",
                                        {{"file", q(e.file)}, {"expected", q(e.expected)}, {"actual", q(e.actual)}});
                        },
                        [](const VerifyError::Signature& e) { return tuple("Signature", q(e.message)); },
                        [](const VerifyError::KeyNotAllowed& e) { return tuple("KeyNotAllowed", q(e.key_id)); },
                        [](const VerifyError::KeyExpired& e) { return tuple("KeyExpired", q(e.key_id)); },
                        [](const auto& e) { return diag_of(e); },
                    },
                    error.v);
}

// A wrapped VerifyError is labelled Checksum here, whatever verification failure it holds, whereas
// InstallError labels it Verify. The label tells which union held the error; the inner name tells
// what failed.
std::string diagnostic(const DownloadError& error) {
  return std::visit(
      Overloaded{
          [](const DownloadError::HostNotAllowed& e) { return tuple("HostNotAllowed", q(e.host)); },
          [](const DownloadError::InsecureUrl& e) { return tuple("InsecureUrl", q(e.url)); },
          [](const DownloadError::Http& e) { return record("Http", {{"host", q(e.host)}, {"status", num(e.status)}}); },
          [](const DownloadError::Network& e) {
            // Keeps both the raw message and the failure kind. The display text shows just one of
            // them, so this is the place to find the transport's own words.
            return record("Network", {{"host", q(e.host)},
                                      {"message", q(e.message)},
                                      {"retryable", e.retryable ? "true" : "false"},
                                      {"failure", std::string(failure_name(e.failure))}});
          },
          [](const DownloadError::SizeMismatch& e) {
            return record("SizeMismatch",
                          {{"file", q(e.file)}, {"expected", num(e.expected)}, {"actual", num(e.actual)}});
          },
          [](const DownloadError::TooLarge& e) { return record("TooLarge", {{"limit", num(e.limit)}}); },
          [](const VerifyError& e) { return tuple("Checksum", diagnostic(e)); },
          [](const auto& e) { return diag_of(e); },
      },
      error.v);
}

// Matches catalog_error_text case by case. Numbers stay bare while texts are quoted, so schema 3
// and a minimum version given as text look different.
std::string diagnostic(const CatalogError& error) {
  return std::visit(
      Overloaded{
          [](const CatalogError::Parse& e) { return tuple("Parse", q(e.message)); },
          [](const CatalogError::Schema& e) { return record("Schema", {{"path", q(e.path)}, {"reason", q(e.reason)}}); },
          [](const CatalogError::Signature& e) { return tuple("Signature", q(e.message)); },
          [](const CatalogError::UnknownKey& e) { return tuple("UnknownKey", q(e.key_id)); },
          [](const CatalogError::Rollback& e) {
            return record("Rollback", {{"current", num(e.current)}, {"offered", num(e.offered)}});
          },
          [](const CatalogError::Incompatible& e) {
            return record("Incompatible", {{"schema", num(e.schema)}, {"min_app", q(e.min_app)}});
          },
          [](const CatalogError::HostNotAllowed& e) { return tuple("HostNotAllowed", q(e.host)); },
          [](const CatalogError::NoArtifact& e) {
            // Uses variant_name for system and architecture, so the output shows the enum names
            // rather than the JSON names of the display text.
            return record("NoArtifact", {{"program", q(e.program)},
                                         {"os", std::string(variant_name(e.os))},
                                         {"arch", std::string(variant_name(e.arch))}});
          },
          [](const CatalogError::NotFound& e) { return tuple("NotFound", q(e.id)); },
          [](const DownloadError& e) { return tuple("Download", diagnostic(e)); },
          [](const auto& e) { return diag_of(e); },
      },
      error.v);
}

// Entry names and messages pass through q(), while the reason is a fixed enum name and stays bare.
std::string diagnostic(const ArchiveError& error) {
  return std::visit(Overloaded{
                        [](const ArchiveError::Invalid& e) { return tuple("Invalid", q(e.message)); },
                        [](const ArchiveError::UnsafeEntry& e) {
                          return record("UnsafeEntry",
                                        {{"entry", q(e.entry)}, {"reason", std::string(variant_name(e.reason))}});
                        },
                        [](const ArchiveError::TooLarge& e) { return record("TooLarge", {{"limit", num(e.limit)}}); },
                        [](const ArchiveError::Unsupported& e) { return tuple("Unsupported", q(e.kind)); },
                        [](const auto& e) { return diag_of(e); },
                    },
                    error.v);
}

// Each wrapped area adds its name, which shows the route of an error: a status 404 met while
// downloading for an installation becomes Download(Http { host: ..., status: 404 }) here, with
// Install(...) around it when the CoreError form is asked for.
std::string diagnostic(const InstallError& error) {
  return std::visit(
      Overloaded{
          [](const CatalogError& e) { return tuple("Catalog", diagnostic(e)); },
          [](const DownloadError& e) { return tuple("Download", diagnostic(e)); },
          [](const VerifyError& e) { return tuple("Verify", diagnostic(e)); },
          [](const ArchiveError& e) { return tuple("Archive", diagnostic(e)); },
          [](const InstallError::NotFound& e) { return tuple("NotFound", q(e.installation_id)); },
          [](const InstallError::ConsentMismatch& e) { return tuple("ConsentMismatch", q(e.plan_id)); },
          [](const InstallError::VerificationFailed& e) { return tuple("VerificationFailed", q(e.message)); },
          [](const InstallError::ProgramRunning&) { return std::string("ProgramRunning"); },
          [](const InstallError::Process& e) { return tuple("Process", q(e.message)); },
          [](const auto& e) { return diag_of(e); },
      },
      error.v);
}

// Calls diag_of for the IoError directly, which gives the same Io(...) form as the generic lambdas
// in the other unions.
std::string diagnostic(const DetectError& error) {
  return std::visit(Overloaded{
                        [](const DetectError::NotRecognized& e) {
                          return record("NotRecognized", {{"program", q(e.program)}, {"path", q(e.path)}});
                        },
                        [](const DetectError::UnknownProgram& e) { return tuple("UnknownProgram", q(e.program)); },
                        [](const IoError& e) { return diag_of(e); },
                    },
                    error.v);
}

// Holds only the inner variant. The program id on the outer LaunchError is not part of this form.
std::string diagnostic(const LaunchError& error) {
  return std::visit(Overloaded{
                        [](const LaunchError::UnknownProgram& e) { return tuple("UnknownProgram", q(e.program)); },
                        [](const LaunchError::NotLaunchable& e) { return tuple("NotLaunchable", q(e.message)); },
                        [](const LaunchError::Spawn& e) {
                          return record("Spawn", {{"program", q(e.program)}, {"reason", q(e.reason)}});
                        },
                    },
                    error.v);
}

// Conflicts list all their paths in one tuple, so the line grows with the number of files.
std::string diagnostic(const SetupError& error) {
  return std::visit(Overloaded{
                        [](const SetupError::InvalidPack& e) { return tuple("InvalidPack", q(e.message)); },
                        [](const SetupError::NotFound& e) { return tuple("NotFound", q(e.pack_id)); },
                        [](const SetupError::Unsupported& e) {
                          return record("Unsupported",
                                        {{"pack", q(e.pack)}, {"reason", std::string(variant_name(e.reason))}});
                        },
                        [](const SetupError::Conflict& e) { return tuple("Conflict", paths_diagnostic(e.paths)); },
                        [](const SetupError::Process& e) { return tuple("Process", q(e.message)); },
                        [](const auto& e) { return diag_of(e); },
                    },
                    error.v);
}

// ArchiveError is labelled Archive, as in the installation's form. RootInvalid shows its reason
// unquoted because it is an enum name.
std::string diagnostic(const LibraryError& error) {
  return std::visit(Overloaded{
                        [](const LibraryError::NotConfigured&) { return std::string("NotConfigured"); },
                        [](const LibraryError::RootInvalid& e) {
                          return tuple("RootInvalid", std::string(variant_name(e.reason)));
                        },
                        [](const LibraryError::NotFound& e) { return tuple("NotFound", q(e.entry_id)); },
                        [](const LibraryError::PackInvalid& e) { return tuple("PackInvalid", q(e.message)); },
                        [](const ArchiveError& e) { return tuple("Archive", diagnostic(e)); },
                        [](const auto& e) { return diag_of(e); },
                    },
                    error.v);
}

// Decode shows only its message; the flag for an unsupported kind of file, which the conversion to
// AppError reads, is not part of this form.
std::string diagnostic(const PrintError& error) {
  return std::visit(Overloaded{
                        [](const PrintError::Decode& e) { return tuple("Decode", q(e.message)); },
                        [](const PrintError::TooLarge& e) {
                          return record("TooLarge", {{"width", num(e.width)},
                                                     {"height", num(e.height)},
                                                     {"max_pixels", num(e.max_pixels)}});
                        },
                        [](const PrintError::UnsupportedFormat& e) {
                          return record("UnsupportedFormat", {{"format", q(e.format)}});
                        },
                        [](const PrintError::UnknownProfile& e) { return tuple("UnknownProfile", q(e.profile_id)); },
                        [](const PrintError::Encode& e) { return tuple("Encode", q(e.message)); },
                        [](const PrintError::OutOfMemory&) { return std::string("OutOfMemory"); },
                        [](const auto& e) { return diag_of(e); },
                    },
                    error.v);
}

// Both missing cases keep their own name, so a missing template is not taken for a missing project
// when the ids look alike.
std::string diagnostic(const ProjectError& error) {
  return std::visit(Overloaded{
                        [](const ProjectError::NotFound& e) { return tuple("NotFound", q(e.project_id)); },
                        [](const ProjectError::TemplateNotFound& e) { return tuple("TemplateNotFound", q(e.template_id)); },
                        [](const auto& e) { return diag_of(e); },
                    },
                    error.v);
}

// The outermost level: it puts the area's name around the area's own form. Shared variants held
// directly get no such wrapper, so a bare Cancelled prints as Cancelled, but within an
// installation as Install(Cancelled).
std::string diagnostic(const CoreError& error) {
  return std::visit(Overloaded{
                        [](const CatalogError& e) { return tuple("Catalog", diagnostic(e)); },
                        [](const DownloadError& e) { return tuple("Download", diagnostic(e)); },
                        [](const VerifyError& e) { return tuple("Verify", diagnostic(e)); },
                        [](const InstallError& e) { return tuple("Install", diagnostic(e)); },
                        [](const ArchiveError& e) { return tuple("Archive", diagnostic(e)); },
                        [](const DetectError& e) { return tuple("Detect", diagnostic(e)); },
                        [](const LaunchError& e) { return tuple("Launch", diagnostic(e)); },
                        [](const SetupError& e) { return tuple("Setup", diagnostic(e)); },
                        [](const LibraryError& e) { return tuple("Library", diagnostic(e)); },
                        [](const PrintError& e) { return tuple("Print", diagnostic(e)); },
                        [](const ProjectError& e) { return tuple("Project", diagnostic(e)); },
                        [](const CoreError::NotFound& e) {
                          return record("NotFound", {{"entity", std::string(variant_name(e.entity))}, {"id", q(e.id)}});
                        },
                        [](const CoreError::Busy& e) { return tuple("Busy", diagnostic(e.info)); },
                        [](const CoreError::Internal& e) {
                          // The layout depends on the file: without one it is Internal(...) with
                          // the message alone, with one it is a record of message and file. Code
                          // that searches logs must expect both.
                          if (!e.file) return tuple("Internal", q(e.message));
                          return record("Internal", {{"message", q(e.message)}, {"file", q(*e.file)}});
                        },
                        [](const auto& e) { return diag_of(e); },
                    },
                    error.v);
}

// --- Causes --------------------------------------------------------------------

const OsError* io_error_cause(const IoError& error) { return &error.source; }

namespace {

// The cause of a union: the IoError it holds directly, or the cause of a
// wrapped area error; nothing for every other variant.
template <class Variant, class Recurse>
const OsError* cause_of(const Variant& v, Recurse&& recurse) {
  // The return type is spelled out so that each instance of the visitor yields the same pointer
  // type, which std::visit requires.
  return std::visit(
      [&](const auto& e) -> const OsError* {
        using T = std::decay_t<decltype(e)>;
        // `e` is a const reference, so its type is stripped first; without decay_t the comparison
        // with IoError would never hold. The test runs at compile time, and the branch not taken
        // is dropped for that type.
        if constexpr (std::is_same_v<T, IoError>) {
          // Points into the visited error and copies nothing. The pointer is valid only while that
          // error lives and keeps its variant, so callers must not ask for the cause of a
          // temporary and keep the result.
          return &e.source;
        } else {
          return recurse(e);
        }
      },
      v);
}

// Carries the search one level down for each area error that can wrap another. It has no state, so
// the functions at the end create a new one per call. For a CoreError with an InstallError that
// wraps a download's IoError, it is called for the installation, then for the download, and there
// cause_of finds the IoError.
struct Recurse {
  const OsError* operator()(const VerifyError& e) const { return verify_error_cause(e); }
  const OsError* operator()(const DownloadError& e) const { return download_error_cause(e); }
  const OsError* operator()(const CatalogError& e) const { return catalog_error_cause(e); }
  // Has no public cause function of its own, so it opens the variant here and passes itself on for
  // the next level.
  const OsError* operator()(const ArchiveError& e) const { return cause_of(e.v, *this); }
  const OsError* operator()(const InstallError& e) const { return cause_of(e.v, *this); }
  const OsError* operator()(const DetectError& e) const { return cause_of(e.v, *this); }
  const OsError* operator()(const SetupError& e) const { return cause_of(e.v, *this); }
  const OsError* operator()(const LibraryError& e) const { return cause_of(e.v, *this); }
  const OsError* operator()(const PrintError& e) const { return cause_of(e.v, *this); }
  const OsError* operator()(const ProjectError& e) const { return cause_of(e.v, *this); }
  // Ends the search for variants that wrap nothing, such as Cancelled or an HTTP status. The
  // overloads above win for their exact types. A new area error that can hold an IoError needs its
  // own overload: without one it lands here, compiles and silently reports no cause.
  template <class T>
  const OsError* operator()(const T&) const {
    return nullptr;
  }
};

}  // namespace

// Null means that no system error lies behind the failure, so callers must test the result. A
// checksum mismatch gives null, an IoError in the same union gives its source.
const OsError* verify_error_cause(const VerifyError& error) { return cause_of(error.v, Recurse{}); }
const OsError* download_error_cause(const DownloadError& error) { return cause_of(error.v, Recurse{}); }
const OsError* catalog_error_cause(const CatalogError& error) { return cause_of(error.v, Recurse{}); }
// Searches through all levels and returns the system error itself, without the operation and path
// that the surrounding IoError holds.
const OsError* core_error_cause(const CoreError& error) { return cause_of(error.v, Recurse{}); }

}  // namespace veltro
