#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltro {

// What kind of failure an operating-system error is, independent of the
// platform's numeric code. The rules that care (permission denied, disk full,
// retried renames) look at this first.
enum class OsErrorKind : std::uint8_t {
  NotFound,
  AlreadyExists,
  PermissionDenied,
  StorageFull,
  Interrupted,
  Other,
};

// Which numbering a code belongs to. Windows codes are kept apart from errno
// values so the Windows rules stay testable on Linux.
enum class OsCodeDomain : std::uint8_t { None, Posix, Windows };

// An operating-system error as the system reported it, or one the program made
// with a message of its own (domain None, code 0).
struct OsError {
  OsErrorKind kind = OsErrorKind::Other;
  OsCodeDomain domain = OsCodeDomain::None;
  int code = 0;
  std::string message;  // the system's message for the code, or our own text

  static OsError from_errno(int errnum);
  static OsError last_errno();  // from the current value of errno
  static OsError from_windows(int code, std::string message);
#ifdef _WIN32
  // A Windows code with the system's message for it; last_windows reads the
  // code from GetLastError().
  static OsError from_windows(unsigned long code);
  static OsError last_windows();
#endif
  static OsError custom(OsErrorKind kind, std::string message);

  bool has_code() const { return domain != OsCodeDomain::None; }

  // "{message} (os error {code})" for a system code, the own message otherwise.
  // The system's words: the form for logs.
  std::string text() const;
  // The same shape for the user: an errno value's German description instead
  // of the C library's text (which is English under the C locale); Windows
  // messages come in the user's language already and stay; own messages stay.
  std::string user_text() const;
  // Diagnostic form for log lines.
  std::string diagnostic() const;

  bool operator==(const OsError&) const = default;
};

OsErrorKind os_error_kind_from_errno(int errnum);

// The German description of an errno value ("Ein-/Ausgabefehler" for EIO), or
// a general one for a value without its own.
std::string_view errno_german_text(int errnum);
OsErrorKind os_error_kind_from_windows(int code);

const char* os_error_kind_name(OsErrorKind kind);

// A rename that failed this way may succeed when tried again shortly after:
// on Windows access, sharing and lock violations (another process holds the
// file); on Linux only EBUSY and ETXTBSY.
bool is_retryable_rename_error(const OsError& error);

// The wider rule for renaming a file or folder this program has just written
// (a finished download, a staged install): a virus scanner or indexer that
// opened the fresh entry makes the system refuse access for a moment. Windows:
// permission denied, access denied (5), sharing (32) and lock violations (33).
// Linux: EACCES, EPERM and EBUSY. Our own errors: permission denied only.
bool is_retryable_fresh_rename_error(const OsError& error);

}  // namespace veltro
