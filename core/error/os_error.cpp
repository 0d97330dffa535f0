/*
 * Turns errno values and Windows error codes into OsError values and renders these as text. The
 * factories classify a code into a platform-neutral kind but keep the code and its domain beside
 * it, because the same number means different things in the two numberings. The text methods
 * choose their wording by domain: system text for logs, German for errno values shown to the user.
 * The two retry predicates also switch on the domain first, then test the kind or the exact code.
 */
#include "error/os_error.hpp"

#include <cerrno>
#include <cstring>

#include "util/text.hpp"

namespace veltro {

namespace {

// Returns an owned string on both branches, since the local buffer ends with the call and the
// pointer from strerror_r may refer to it.
std::string errno_message(int errnum) {
  char buffer[256];
#ifdef _WIN32
  // The C runtime's strerror_s fills `buffer`; strerror_r does not exist there.
  if (strerror_s(buffer, sizeof buffer, errnum) != 0) return "unknown error";
  return buffer;
#else
  // GNU strerror_r returns the message, which may or may not live in `buffer`.
  const char* message = strerror_r(errnum, buffer, sizeof buffer);
  return message != nullptr ? std::string(message) : std::string("unknown error");
#endif
}

}  // namespace

// Folds errno values into the few kinds that callers act on. What falls into Other keeps its
// number in OsError::code, so EBUSY can still be told apart there, as the retry predicates do.
OsErrorKind os_error_kind_from_errno(int errnum) {
  switch (errnum) {
    case ENOENT: return OsErrorKind::NotFound;
    case EEXIST: return OsErrorKind::AlreadyExists;
    case EACCES:
    case EPERM: return OsErrorKind::PermissionDenied;
    case ENOSPC:
#ifdef EDQUOT  // not in the Windows C runtime
    case EDQUOT:
#endif
      // A used-up quota counts as a full disk: in both cases the write fails until space is freed
      // or granted.
      return OsErrorKind::StorageFull;
    case EINTR: return OsErrorKind::Interrupted;
    default: return OsErrorKind::Other;
  }
}

// Works on bare numbers instead of the Windows headers' macros, so it compiles on every platform.
// Sharing violation (32) and lock violation (33) have no kind of their own and come out as Other,
// which is why the retry predicates test those codes directly.
OsErrorKind os_error_kind_from_windows(int code) {
  switch (code) {
    case 2:    // ERROR_FILE_NOT_FOUND
    case 3:    // ERROR_PATH_NOT_FOUND
      return OsErrorKind::NotFound;
    case 5:      // ERROR_ACCESS_DENIED
    case 10013:  // WSAEACCES
      return OsErrorKind::PermissionDenied;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return OsErrorKind::AlreadyExists;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
      return OsErrorKind::StorageFull;
    default: return OsErrorKind::Other;
  }
}

// The constants under #ifdef are those that a platform's C library may lack. Two names with the
// same value cannot both be listed, because duplicate case labels do not compile: on Linux
// EWOULDBLOCK equals EAGAIN, for example.
std::string_view errno_german_text(int errnum) {
  switch (errnum) {
    case EPERM: return "Vorgang nicht erlaubt";
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case EINTR: return "Vorgang unterbrochen";
    case EIO: return "Ein-/Ausgabefehler";
    case ENXIO: return "Gerät oder Adresse nicht vorhanden";
    case E2BIG: return "Argumentliste zu lang";
    case ENOEXEC: return "Programmdatei nicht ausführbar";
    case EBADF: return "Ungültiger Dateideskriptor";
    case ECHILD: return "Kein Kindprozess";
    case EAGAIN: return "Vorübergehend nicht verfügbar";
    case ENOMEM: return "Nicht genug Speicher";
    case EACCES: return "Zugriff verweigert";
    case EBUSY: return "Gerät oder Datei belegt";
    case EEXIST: return "Datei existiert bereits";
    case EXDEV: return "Verschieben zwischen Laufwerken nicht möglich";
    case ENODEV: return "Gerät nicht vorhanden";
    case ENOTDIR: return "Kein Ordner";
    case EISDIR: return "Ist ein Ordner";
    case EINVAL: return "Ungültiges Argument";
    case ENFILE:
    case EMFILE: return "Zu viele offene Dateien";
    case EFBIG: return "Datei zu groß";
    case ENOSPC: return "Kein Platz mehr auf dem Gerät";
    case ESPIPE: return "Unzulässige Positionierung";
    case EROFS: return "Nur lesbares Dateisystem";
    case EMLINK: return "Zu viele Verknüpfungen";
    case EPIPE: return "Verbindung unterbrochen (Pipe)";
    case ENAMETOOLONG: return "Dateiname zu lang";
    case ENOSYS: return "Funktion nicht unterstützt";
    case ENOTEMPTY: return "Ordner nicht leer";
#ifdef ETXTBSY
    case ETXTBSY: return "Programmdatei wird gerade verwendet";
#endif
#ifdef ELOOP
    case ELOOP: return "Zu viele Ebenen von Verknüpfungen";
#endif
#ifdef EDQUOT
    case EDQUOT: return "Speicherkontingent überschritten";
#endif
#ifdef ESTALE
    case ESTALE: return "Netzlaufwerk nicht mehr verbunden";
#endif
#ifdef ENOTSUP
    case ENOTSUP: return "Vorgang nicht unterstützt";
#endif
#ifdef ETIMEDOUT
    case ETIMEDOUT: return "Zeitüberschreitung";
#endif
#ifdef ECONNREFUSED
    case ECONNREFUSED: return "Verbindung abgelehnt";
#endif
#ifdef ECONNRESET
    case ECONNRESET: return "Verbindung zurückgesetzt";
#endif
#ifdef ENOTCONN
    case ENOTCONN: return "Nicht verbunden";
#endif
#ifdef EHOSTUNREACH
    case EHOSTUNREACH: return "Gegenstelle nicht erreichbar";
#endif
#ifdef ENETUNREACH
    case ENETUNREACH: return "Netzwerk nicht erreichbar";
#endif
#ifdef EOVERFLOW
    case EOVERFLOW: return "Wert zu groß für den Datentyp";
#endif
#ifdef ECANCELED
    case ECANCELED: return "Vorgang abgebrochen";
#endif
    // Reached for values without a text of their own; user_text appends the number, so the user
    // can still report which error it was.
    default: return "Systemfehler";
  }
}

OsError OsError::from_errno(int errnum) {
  return OsError{os_error_kind_from_errno(errnum), OsCodeDomain::Posix, errnum, errno_message(errnum)};
}

// Call it directly after the failing call, as any library call in between may overwrite errno. The
// value is read as the argument, before from_errno does work that could change it.
OsError OsError::last_errno() { return from_errno(errno); }

// The message is taken as given; only the kind is derived from the code.
OsError OsError::from_windows(int code, std::string message) {
  return OsError{os_error_kind_from_windows(code), OsCodeDomain::Windows, code, std::move(message)};
}

OsError OsError::custom(OsErrorKind kind, std::string message) {
  return OsError{kind, OsCodeDomain::None, 0, std::move(message)};
}

std::string OsError::text() const {
  if (!has_code()) return message;
  return message + " (os error " + std::to_string(code) + ")";
}

// Only errno values are looked up in the German table. Posix code 5 gives "Ein-/Ausgabefehler (os
// error 5)", while Windows code 5 means access denied and keeps its stored message through text().
std::string OsError::user_text() const {
  if (domain != OsCodeDomain::Posix) return text();
  return std::string(errno_german_text(code)) + " (os error " + std::to_string(code) + ")";
}

const char* os_error_kind_name(OsErrorKind kind) {
  switch (kind) {
    case OsErrorKind::NotFound: return "NotFound";
    case OsErrorKind::AlreadyExists: return "AlreadyExists";
    case OsErrorKind::PermissionDenied: return "PermissionDenied";
    case OsErrorKind::StorageFull: return "StorageFull";
    case OsErrorKind::Interrupted: return "Interrupted";
    case OsErrorKind::Other: return "Other";
  }
  // Reached only for a value outside the enumeration. With no default in the switch, a compiler
  // can warn when a new kind is left out.
  return "Other";
}

// Errors without a code use the "Custom" form with the message under "error"; those with one use
// "Os" and show the code as well.
std::string OsError::diagnostic() const {
  if (!has_code()) {
    return std::string("Custom { kind: ") + os_error_kind_name(kind) + ", error: " + debug_quote(message) + " }";
  }
  return "Os { code: " + std::to_string(code) + ", kind: " + os_error_kind_name(kind) +
         ", message: " + debug_quote(message) + " }";
}

// The narrow rule: on Posix a refused permission is not retried here, since EACCES and EPERM are
// absent. An error the program made itself is never retried.
bool is_retryable_rename_error(const OsError& error) {
  switch (error.domain) {
    case OsCodeDomain::Windows:
      // Access denied, sharing violation, lock violation: another process has
      // the file open; it usually lets go within moments.
      return error.kind == OsErrorKind::PermissionDenied || error.code == 5 || error.code == 32 ||
             error.code == 33;
    case OsCodeDomain::Posix: return error.code == EBUSY || error.code == ETXTBSY;
    case OsCodeDomain::None: return false;
  }
  return false;
}

// Differs from is_retryable_rename_error outside Windows: EACCES and EPERM count as passing,
// ETXTBSY does not, and a custom error qualifies through its kind because it has no code to test.
bool is_retryable_fresh_rename_error(const OsError& error) {
  switch (error.domain) {
    // 5, 32 and 33 are Windows codes; as errno values they mean EIO, EPIPE and EDOM.
    case OsCodeDomain::Windows:
      return error.kind == OsErrorKind::PermissionDenied || error.code == 5 || error.code == 32 ||
             error.code == 33;
    case OsCodeDomain::Posix: return error.code == EACCES || error.code == EPERM || error.code == EBUSY;
    case OsCodeDomain::None: return error.kind == OsErrorKind::PermissionDenied;
  }
  return false;
}

}  // namespace veltro
