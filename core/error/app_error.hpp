/*
 * Defines the error value as a variant over nested structs, one for each kind. Every struct
 * carries its tag text and a static `fields` template that passes JSON key and member pairs to a
 * callable, so the conversions declared at the end can treat all kinds alike. The live alternative
 * decides what kind() returns and which fields are written or read. The key texts in `fields` are
 * the stored format, independent of the C++ member names.
 */
#pragma once

// The one error that crosses into the front end: a JSON object tagged by
// "kind" with 35 kinds and their typed fields. Written compact (fields in
// declaration order), as a value tree (keys in byte order, for rejections and
// event payloads) or pretty (inside stored files); read back from any form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/enums.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace veltro {

// Each kind lists its fields once, in writing order; the writers and the
// reader walk that list.
#define VELTRO_APP_ERROR_KIND(Name, kind_text)                \
  static constexpr std::string_view kind = kind_text;          \
  bool operator==(const Name&) const = default;

// A new kind needs a struct with the tag macro and a `fields` walk, a place in Variant and a new
// number in the assertion below the struct. It must also be constructible from empty braces,
// because the reader makes a blank one and then fills it.
struct AppError {
  struct NotFound {
    EntityKind entity = EntityKind::Program;
    std::string id;
    // Besides the tag, the macro gives the struct a memberwise ==, which the comparison of whole
    // AppError values relies on.
    VELTRO_APP_ERROR_KIND(NotFound, "notFound")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      // S is deduced as const when an error is written and as non-const when it is read, so this
      // one list hands out read-only members in one case and writable ones in the other.
      f("entity", s.entity);
      f("id", s.id);
    }
  };
  struct InvalidInput {
    std::string field;
    std::string reason;
    VELTRO_APP_ERROR_KIND(InvalidInput, "invalidInput")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("field", s.field);
      f("reason", s.reason);
    }
  };
  struct PlanExpired {
    std::string plan_id;
    VELTRO_APP_ERROR_KIND(PlanExpired, "planExpired")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      // The key differs from the member name here. Renaming the member is harmless, but changing
      // the key makes stored errors fail to read with "planId" missing.
      f("planId", s.plan_id);
    }
  };
  struct ConsentMismatch {
    std::string plan_id;
    VELTRO_APP_ERROR_KIND(ConsentMismatch, "consentMismatch")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("planId", s.plan_id);
    }
  };
  struct Busy {
    // An initialiser does not make a field optional for the reader. It just gives the blank object
    // a defined value until the required key is read.
    BusyReason reason = BusyReason::JobRunning;
    // Being std::optional, this may be absent or null on reading, and it is written as null when
    // empty.
    std::optional<std::string> job_id;
    VELTRO_APP_ERROR_KIND(Busy, "busy")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("reason", s.reason);
      f("jobId", s.job_id);
    }
  };
  // Carries nothing but its tag. The empty `fields` is still required, because the conversions
  // call it on whichever alternative is live.
  struct Cancelled {
    VELTRO_APP_ERROR_KIND(Cancelled, "cancelled")
    template <class S, class F>
    static void fields(S&, F&&) {}
  };
  struct Io {
    IoOp op = IoOp::Read;
    // Optional, so a failure that is not tied to a path can be reported; it is then written as
    // "path":null.
    std::optional<std::string> path;
    std::string message;
    VELTRO_APP_ERROR_KIND(Io, "io")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("op", s.op);
      f("path", s.path);
      f("message", s.message);
    }
  };
  struct PermissionDenied {
    // A plain string, unlike the path in Io, so the key must be present when this kind is read.
    std::string path;
    VELTRO_APP_ERROR_KIND(PermissionDenied, "permissionDenied")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("path", s.path);
    }
  };
  struct DiskFull {
    std::string path;
    // Zero is an ordinary value here and not a sign for "unknown": it is written as 0, and a
    // missing key is an error.
    std::uint64_t needed_bytes = 0;
    std::uint64_t available_bytes = 0;
    VELTRO_APP_ERROR_KIND(DiskFull, "diskFull")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("path", s.path);
      f("neededBytes", s.needed_bytes);
      f("availableBytes", s.available_bytes);
    }
  };
  struct Network {
    std::string host;
    std::string message;
    // Must be given in the JSON as well; a missing "retryable" is refused and not taken as false.
    bool retryable = false;
    VELTRO_APP_ERROR_KIND(Network, "network")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("host", s.host);
      f("message", s.message);
      f("retryable", s.retryable);
    }
  };
  struct HttpStatus {
    std::string host;
    // Holds 0 to 65535 and is read through the 16-bit reader, so the type sets the range accepted
    // from JSON.
    std::uint16_t status = 0;
    VELTRO_APP_ERROR_KIND(HttpStatus, "httpStatus")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("host", s.host);
      f("status", s.status);
    }
  };
  struct HostNotAllowed {
    std::string host;
    VELTRO_APP_ERROR_KIND(HostNotAllowed, "hostNotAllowed")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("host", s.host);
    }
  };
  struct InsecureUrl {
    std::string url;
    VELTRO_APP_ERROR_KIND(InsecureUrl, "insecureUrl")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("url", s.url);
    }
  };
  struct ChecksumMismatch {
    // Three strings in a row: brace initialisation goes by position, and swapping expected and
    // actual would still compile. Keep the order file, expected, actual.
    std::string file, expected, actual;
    VELTRO_APP_ERROR_KIND(ChecksumMismatch, "checksumMismatch")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("file", s.file);
      f("expected", s.expected);
      f("actual", s.actual);
    }
  };
  struct SizeMismatch {
    std::string file;
    // The same positional rule holds for the two numbers: {"a.bin", 1000, 900} is written with
    // "expected":1000 and "actual":900.
    std::uint64_t expected = 0, actual = 0;
    VELTRO_APP_ERROR_KIND(SizeMismatch, "sizeMismatch")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("file", s.file);
      f("expected", s.expected);
      f("actual", s.actual);
    }
  };
  struct SignatureInvalid {
    // Enums travel as their text names and not as numbers, in the text forms as well as in the
    // tree.
    SignatureSubject subject = SignatureSubject::Catalog;
    std::string reason;
    VELTRO_APP_ERROR_KIND(SignatureInvalid, "signatureInvalid")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("subject", s.subject);
      f("reason", s.reason);
    }
  };
  struct CatalogRollback {
    // The current number comes first: {12, 9} gives "currentSequence":12 and "offeredSequence":9.
    std::uint64_t current_sequence = 0, offered_sequence = 0;
    VELTRO_APP_ERROR_KIND(CatalogRollback, "catalogRollback")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("currentSequence", s.current_sequence);
      f("offeredSequence", s.offered_sequence);
    }
  };
  struct CatalogIncompatible {
    // Read through the 32-bit reader; the value tree stores it widened to 64 bits.
    std::uint32_t schema_version = 0;
    std::string min_app_version;
    VELTRO_APP_ERROR_KIND(CatalogIncompatible, "catalogIncompatible")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("schemaVersion", s.schema_version);
      f("minAppVersion", s.min_app_version);
    }
  };
  struct UnsupportedPlatform {
    std::string program_id;
    // The starting values of `os` and `arch` do not survive a successful read, since both keys are
    // required.
    Os os = Os::Windows;
    Arch arch = Arch::X86_64;
    VELTRO_APP_ERROR_KIND(UnsupportedPlatform, "unsupportedPlatform")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("programId", s.program_id);
      f("os", s.os);
      f("arch", s.arch);
    }
  };
  struct ArchiveInvalid {
    std::string reason;
    VELTRO_APP_ERROR_KIND(ArchiveInvalid, "archiveInvalid")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("reason", s.reason);
    }
  };
  struct ArchiveUnsafeEntry {
    std::string entry;
    // "reason" is an enum name here but free text in kinds such as ArchiveInvalid. A consumer has
    // to look at "kind" before it interprets the key.
    UnsafeEntryReason reason = UnsafeEntryReason::AbsolutePath;
    VELTRO_APP_ERROR_KIND(ArchiveUnsafeEntry, "archiveUnsafeEntry")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("entry", s.entry);
      f("reason", s.reason);
    }
  };
  struct ArchiveTooLarge {
    // Only the limit is carried; the size that was met is not part of the error.
    std::uint64_t limit_bytes = 0;
    VELTRO_APP_ERROR_KIND(ArchiveTooLarge, "archiveTooLarge")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("limitBytes", s.limit_bytes);
    }
  };
  struct InstallVerificationFailed {
    std::string reason;
    VELTRO_APP_ERROR_KIND(InstallVerificationFailed, "installVerificationFailed")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("reason", s.reason);
    }
  };
  struct LaunchFailed {
    std::string program_id;
    std::string reason;
    VELTRO_APP_ERROR_KIND(LaunchFailed, "launchFailed")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("programId", s.program_id);
      f("reason", s.reason);
    }
  };
  struct SetupConflict {
    // An empty list is written as [] and the key must still be present on reading, because a
    // vector does not count as optional.
    std::vector<std::string> files;
    VELTRO_APP_ERROR_KIND(SetupConflict, "setupConflict")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("files", s.files);
    }
  };
  struct SetupUnsupported {
    // Required even when the reason is NoPack, so the key is written in that case too, if need be
    // with an empty string.
    std::string pack_id;
    SetupUnsupportedReason reason = SetupUnsupportedReason::NoPack;
    VELTRO_APP_ERROR_KIND(SetupUnsupported, "setupUnsupported")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("packId", s.pack_id);
      f("reason", s.reason);
    }
  };
  struct ImageDecode {
    std::string reason;
    VELTRO_APP_ERROR_KIND(ImageDecode, "imageDecode")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("reason", s.reason);
    }
  };
  // A sound picture of a kind the decoders do not read (a colour mode, a
  // sample format); `reason` names the kind.
  struct ImageUnsupported {
    std::string reason;
    VELTRO_APP_ERROR_KIND(ImageUnsupported, "imageUnsupported")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("reason", s.reason);
    }
  };
  struct ImageTooLarge {
    // The sides fit in 32 bits, but their product may not: 70000 by 70000 is 4,900,000,000 pixels,
    // above the 32-bit maximum of 4,294,967,295. Hence the 64-bit limit next to them.
    std::uint32_t width_px = 0, height_px = 0;
    std::uint64_t max_pixels = 0;
    VELTRO_APP_ERROR_KIND(ImageTooLarge, "imageTooLarge")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("widthPx", s.width_px);
      f("heightPx", s.height_px);
      f("maxPixels", s.max_pixels);
    }
  };
  struct UnsupportedFormat {
    std::string format;
    // Written in the order the vector holds, without sorting or removing duplicates.
    std::vector<std::string> supported;
    VELTRO_APP_ERROR_KIND(UnsupportedFormat, "unsupportedFormat")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("format", s.format);
      f("supported", s.supported);
    }
  };
  struct LibraryNotConfigured {
    VELTRO_APP_ERROR_KIND(LibraryNotConfigured, "libraryNotConfigured")
    template <class S, class F>
    static void fields(S&, F&&) {}
  };
  struct LibraryRootInvalid {
    RootInvalidReason reason = RootInvalidReason::NotADirectory;
    VELTRO_APP_ERROR_KIND(LibraryRootInvalid, "libraryRootInvalid")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("reason", s.reason);
    }
  };
  // Has the same shape as UpdateFailed and others with a single reason. They stay separate types
  // because the type alone selects the tag.
  struct PackInvalid {
    std::string reason;
    VELTRO_APP_ERROR_KIND(PackInvalid, "packInvalid")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("reason", s.reason);
    }
  };
  struct UpdateFailed {
    std::string reason;
    VELTRO_APP_ERROR_KIND(UpdateFailed, "updateFailed")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("reason", s.reason);
    }
  };
  struct Internal {
    std::string message;
    // Filled by new_internal_error. Code that builds Internal directly has to supply an id, or the
    // field is written as an empty string.
    std::string correlation_id;
    VELTRO_APP_ERROR_KIND(Internal, "internal")
    template <class S, class F>
    static void fields(S& s, F&& f) {
      f("message", s.message);
      f("correlationId", s.correlation_id);
    }
  };

  using Variant =
      std::variant<NotFound, InvalidInput, PlanExpired, ConsentMismatch, Busy, Cancelled, Io, PermissionDenied,
                   DiskFull, Network, HttpStatus, HostNotAllowed, InsecureUrl, ChecksumMismatch, SizeMismatch,
                   SignatureInvalid, CatalogRollback, CatalogIncompatible, UnsupportedPlatform, ArchiveInvalid,
                   ArchiveUnsafeEntry, ArchiveTooLarge, InstallVerificationFailed, LaunchFailed, SetupConflict,
                   SetupUnsupported, ImageDecode, ImageUnsupported, ImageTooLarge, UnsupportedFormat, LibraryNotConfigured,
                   LibraryRootInvalid, PackInvalid, UpdateFailed, Internal>;
  // The live alternative is the sole record of the kind; there is no separate tag to keep in step.
  Variant v;

  // The value of "kind".
  std::string_view kind() const;
  // Two errors are equal when they hold the same alternative and all its members match, so
  // PackInvalid and UpdateFailed with the same reason differ.
  bool operator==(const AppError&) const = default;
};

#undef VELTRO_APP_ERROR_KIND

// Taken from the variant itself. It sizes the generated name list and the constructor table, so
// both grow with the variant.
inline constexpr std::size_t kAppErrorKindCount = std::variant_size_v<AppError::Variant>;
// Stops the build when an alternative is added or removed without updating this number, a reminder
// that the set of stored kinds has changed.
static_assert(kAppErrorKindCount == 35);

// The 35 "kind" values in declaration order.
const std::vector<std::string_view>& app_error_kinds();

// Compact text: "kind" first, then the fields in declaration order, no whitespace.
std::string serialize_app_error(const AppError& error);
// Pretty text (two-space indent), same order.
std::string app_error_pretty(const AppError& error);
// Writes the object at the current place of a writer (compact or pretty).
void write_app_error(json::Writer& writer, const AppError& error);
// Value tree: keys in byte order when written out.
nlohmann::json app_error_to_value(const AppError& error);
// Display text: the compact text.
std::string app_error_text(const AppError& error);

// Reads one AppError object at the reader's position (any of the three forms).
json::ReadResult<AppError> read_app_error(json::Reader& reader);
// A member holding an optional AppError: null is none.
json::ReadResult<std::optional<AppError>> read_optional_app_error(json::Reader& reader);
// A whole document holding one AppError.
json::ReadResult<AppError> deserialize_app_error(std::string_view text);

// The internal kind with a fresh correlation id (a new UUID v4).
AppError new_internal_error(std::string message);

}  // namespace veltro
