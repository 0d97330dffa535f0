/*
 * Checks how a CoreError and its OsError are put into words and how system codes are sorted.
 * core_error_text gives the text of the innermost error, diagnostic spells out the nesting and
 * quotes texts, and user_text and network_user_text give the words meant for the user.
 * core_error_cause walks the same nesting down to the OsError. Kind and retry answer depend on
 * whether a code came from errno or from Windows, so the tables cover both origins.
 */
#include "error/core_error.hpp"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// strerror's wording depends on platform and locale, so the expected text asks for it at run time;
// only the code 2 is fixed.
std::string enoent_text() { return std::string(std::strerror(ENOENT)) + " (os error 2)"; }

struct TextCase {
  const char* label;
  CoreError error;
  std::string text;
};

// Wrappers add no words: the last case puts a KeyExpired inside verify, download, catalog and
// install errors and expects just its own sentence.
TEST(CoreErrorText, MatchesTheTemplates) {
  // A missing path leaves the space before the colon, as in `Read : `. Operations and reasons
  // appear under their code names, such as CreateDir or ProgramVersion, but os and arch in lower
  // case, macos/aarch64. The conflict list quotes and escapes its paths, so C:\b in memory is
  // printed as "C:\\b", while a path inside a sentence, such as /opt/x, is printed as it is.
  const std::vector<TextCase> cases = {
      {"io without path", CoreError{IoError{IoOp::Read, std::nullopt, OsError::from_errno(ENOENT)}},
       "Read : " + enoent_text()},
      {"io with path", CoreError{IoError{IoOp::CreateDir, "/daten/x", OsError::from_errno(ENOENT)}},
       "CreateDir /daten/x: " + enoent_text()},
      {"io with own message",
       CoreError{IoError{IoOp::CreateDir, "/a", OsError::custom(OsErrorKind::AlreadyExists, "an dieser Stelle liegt eine Datei")}},
       "CreateDir /a: an dieser Stelle liegt eine Datei"},
      {"not found", CoreError{CoreError::NotFound{EntityKind::Program, "krita"}}, "Program `krita` unbekannt"},
      {"not found setup pack", CoreError{CoreError::NotFound{EntityKind::SetupPack, "x"}}, "SetupPack `x` unbekannt"},
      {"busy without job", CoreError{CoreError::Busy{BusyInfo{BusyReason::JobRunning, std::nullopt}}},
       "beschäftigt: BusyInfo { reason: JobRunning, job_id: None }"},
      {"busy with job", CoreError{CoreError::Busy{BusyInfo{BusyReason::SetupRunning, "j-1"}}},
       "beschäftigt: BusyInfo { reason: SetupRunning, job_id: Some(\"j-1\") }"},
      {"internal", CoreError{CoreError::Internal{"etwas ging schief"}}, "etwas ging schief"},
      {"invalid input", invalid_input_error("library.root", "muss absolut sein"),
       "ungültige Eingabe `library.root`: muss absolut sein"},
      {"cancelled", CoreError{Cancelled{}}, "abgebrochen"},
      {"plan expired", CoreError{PlanExpired{"p1"}}, "Plan `p1` abgelaufen oder unbekannt"},
      {"path", CoreError{RelPathError::ParentTraversal}, "`..` im Pfad"},
      {"print too large", CoreError{PrintError{PrintError::TooLarge{12000, 11000, 120000000}}},
       "Bild zu groß: 12000 x 11000 (höchstens 120000000 Pixel)"},
      {"print unsupported", CoreError{PrintError{PrintError::UnsupportedFormat{"bmp"}}}, "Format `bmp` nicht unterstützt"},
      {"disk full zero", CoreError{InstallError{InstallError::DiskFull{"/opt/x", 0, 0}}},
       "nicht genug Platz in /opt/x: 0 Bytes nötig, 0 frei"},
      {"setup unsupported", CoreError{SetupError{SetupError::Unsupported{"basis", SetupUnsupportedReason::ProgramVersion}}},
       "Einrichtung nicht möglich (basis): ProgramVersion"},
      {"conflict empty", CoreError{SetupError{SetupError::Conflict{{}}}}, "Konflikt bei []"},
      {"conflict windows paths",
       CoreError{SetupError{SetupError::Conflict{{"C:\\Users\\a\\x.kpp", "C:\\b"}}}},
       "Konflikt bei [\"C:\\\\Users\\\\a\\\\x.kpp\", \"C:\\\\b\"]"},
      {"root invalid", CoreError{LibraryError{LibraryError::RootInvalid{RootInvalidReason::SystemDirectory}}},
       "Wurzelordner ungültig: SystemDirectory"},
      {"unsafe entry", CoreError{ArchiveError{ArchiveError::UnsafeEntry{"../x", UnsafeEntryReason::ParentTraversal}}},
       "unsicherer Eintrag `../x`: ParentTraversal"},
      {"not recognized", CoreError{DetectError{DetectError::NotRecognized{"blender", "/opt/blender"}}},
       "keine blender-Installation erkannt in /opt/blender"},
      {"launch spawn", CoreError{LaunchError{LaunchError::Spawn{"krita", "kein Zugriff"}}},
       "Start von krita fehlgeschlagen: kein Zugriff"},
      {"project template", CoreError{ProjectError{ProjectError::TemplateNotFound{"t"}}}, "Vorlage `t` unbekannt"},
      {"library pack", CoreError{LibraryError{LibraryError::PackInvalid{"kaputt"}}}, "Austauschpaket ungültig: kaputt"},
      {"catalog rollback", CoreError{CatalogError{CatalogError::Rollback{7, 5}}},
       "Katalog zurückgesetzt (aktuell 7, angeboten 5)"},
      {"catalog incompatible", CoreError{CatalogError{CatalogError::Incompatible{2, "1.4.0"}}},
       "Katalog braucht eine neuere App (Schema 2, mindestens 1.4.0)"},
      {"catalog no artifact", CoreError{CatalogError{CatalogError::NoArtifact{"krita", Os::Macos, Arch::Aarch64}}},
       "kein Paket für krita auf macos/aarch64"},
      {"download http", CoreError{DownloadError{DownloadError::Http{"example.org", 404}}},
       "HTTP-Status 404 von example.org"},
      {"download size", CoreError{DownloadError{DownloadError::SizeMismatch{"a.zip", 10, 9}}},
       "Größe von a.zip stimmt nicht (erwartet 10, erhalten 9)"},
      {"download too large", CoreError{DownloadError{DownloadError::TooLarge{2097152}}},
       "Antwort größer als erlaubt (2097152 Bytes)"},
      {"verify checksum", CoreError{VerifyError{VerifyError::ChecksumMismatch{"a.zip", "aa", "bb"}}},
       "Prüfsumme von a.zip stimmt nicht (erwartet aa, erhalten bb)"},
      {"install catalog download checksum",
       CoreError{InstallError{CatalogError{DownloadError{VerifyError{VerifyError::KeyExpired{"ABCD"}}}}}},
       "Schlüssel abgelaufen: ABCD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core_error_text(c.error), c.text) << c.label;
  }
}

// The cause is a pointer, null when no IoError sits at the end of the chain. A wrapper type that
// does not pass the question on to its inner error cuts the chain.
TEST(CoreErrorCause, FollowsTheChainToTheIoError) {
  const OsError os = OsError::from_errno(EACCES);
  const IoError io{IoOp::Read, "/x", os};

  // The IoError sits below install, download and verify errors, and its text must come out
  // unchanged by them.
  const CoreError deep{InstallError{DownloadError{VerifyError{io}}}};
  EXPECT_EQ(core_error_text(deep), io_error_text(io));
  ASSERT_NE(core_error_cause(deep), nullptr);
  EXPECT_EQ(*core_error_cause(deep), os);

  // Library and archive are a second way down to an IoError, catalog and download a third, so
  // these wrappers are checked too.
  const CoreError library{LibraryError{ArchiveError{io}}};
  ASSERT_NE(core_error_cause(library), nullptr);
  EXPECT_EQ(*core_error_cause(library), os);

  const CoreError catalog{CatalogError{DownloadError{io}}};
  ASSERT_NE(core_error_cause(catalog), nullptr);

  // None of these holds an IoError. Network is the one to watch: it reports a failed connection
  // but carries only text and a failure value, so there is no OsError to return.
  const std::vector<CoreError> without_cause = {
      CoreError{LaunchError{LaunchError::NotLaunchable{"x"}}},
      CoreError{RelPathError::Escapes},
      invalid_input_error("a", "b"),
      CoreError{CoreError::NotFound{EntityKind::Job, "1"}},
      CoreError{Cancelled{}},
      CoreError{CoreError::Busy{}},
      CoreError{PlanExpired{"p"}},
      CoreError{CoreError::Internal{"m"}},
      CoreError{DownloadError{DownloadError::Network{"h", "m", true}}},
  };
  for (const auto& e : without_cause) EXPECT_EQ(core_error_cause(e), nullptr) << core_error_text(e);
}

// Unlike core_error_text, this form keeps the nesting. A record prints as Name { field: value }, a
// wrapper as Name(inner), a plain variant as its bare name, and an absent optional as None.
TEST(CoreErrorDiagnostic, ShowsVariantsRecordsAndQuotedTexts) {
  EXPECT_EQ(diagnostic(CoreError{CoreError::NotFound{EntityKind::Program, "krita"}}),
            "NotFound { entity: Program, id: \"krita\" }");
  EXPECT_EQ(diagnostic(CoreError{Cancelled{}}), "Cancelled");
  EXPECT_EQ(diagnostic(CoreError{RelPathError::LinkInPath}), "Path(LinkInPath)");
  // The input is a, quote, b, backslash, c, newline. The three special characters come out as
  // backslash pairs and the whole stands in quotes, so the text stays on one line.
  EXPECT_EQ(diagnostic(CoreError{CoreError::Internal{"a\"b\\c\n"}}), "Internal(\"a\\\"b\\\\c\\n\")");
  EXPECT_EQ(diagnostic(CoreError{InstallError{InstallError::ProgramRunning{}}}), "Install(ProgramRunning)");
  EXPECT_EQ(diagnostic(CoreError{IoError{IoOp::Write, std::nullopt, OsError::custom(OsErrorKind::Other, "x")}}),
            "Io(IoError { op: Write, path: None, source: Custom { kind: Other, error: \"x\" } })");
  // Inside a download error the verify error is printed under the name Checksum, which differs
  // from its type name.
  EXPECT_EQ(diagnostic(CoreError{DownloadError{VerifyError{VerifyError::Signature{"s"}}}}),
            "Download(Checksum(Signature(\"s\")))");
}

// One number can mean different things by origin, so an OsError must keep apart what came from
// errno and what came from Windows: 5 is Other from the first and PermissionDenied from the
// second.
TEST(OsErrorKinds, MapSystemCodesOnBothFlavours) {
  struct Case {
    OsError error;
    OsErrorKind kind;
    // Expected answer of is_retryable_rename_error. It does not follow from the kind:
    // PermissionDenied is retryable when it came from Windows, but not from errno or custom.
    bool retry_rename;
  };
  // Other is split as well: EBUSY, ETXTBSY and the Windows codes 32 and 33 are retryable, errno 5
  // is not. A full disk is not retryable from either side.
  const std::vector<Case> cases = {
      {OsError::from_errno(EACCES), OsErrorKind::PermissionDenied, false},
      {OsError::from_errno(EPERM), OsErrorKind::PermissionDenied, false},
      {OsError::from_errno(ENOSPC), OsErrorKind::StorageFull, false},
      {OsError::from_errno(EDQUOT), OsErrorKind::StorageFull, false},
      {OsError::from_errno(EBUSY), OsErrorKind::Other, true},
      {OsError::from_errno(ETXTBSY), OsErrorKind::Other, true},
      // errno 5 is EIO on Linux, not an access violation.
      {OsError::from_errno(5), OsErrorKind::Other, false},
      {OsError::from_windows(5, "Zugriff verweigert"), OsErrorKind::PermissionDenied, true},
      {OsError::from_windows(32, "Freigabeverletzung"), OsErrorKind::Other, true},
      {OsError::from_windows(33, "Sperrverletzung"), OsErrorKind::Other, true},
      {OsError::from_windows(10013, "x"), OsErrorKind::PermissionDenied, true},
      {OsError::from_windows(39, "voll"), OsErrorKind::StorageFull, false},
      {OsError::from_windows(112, "voll"), OsErrorKind::StorageFull, false},
      {OsError::custom(OsErrorKind::PermissionDenied, "eigene"), OsErrorKind::PermissionDenied, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind, c.kind) << c.error.diagnostic();
    EXPECT_EQ(is_retryable_rename_error(c.error), c.retry_rename) << c.error.diagnostic();
  }
  // A system error adds its code in brackets; a custom one has no code, so its text stands alone.
  EXPECT_EQ(OsError::from_windows(5, "Zugriff verweigert").text(), "Zugriff verweigert (os error 5)");
  EXPECT_EQ(OsError::custom(OsErrorKind::Other, "eigene").text(), "eigene");
}

// The user reads an errno value in German, whatever the C library's language;
// the system's text stays in text() for the log.
TEST(OsErrorUserText, SaysErrnoValuesInGerman) {
  struct Case {
    OsError error;
    std::string user;
  };
  // Codes that are alike on the common systems are written as numbers. ENOTEMPTY is 39 on Linux
  // but 66 on macOS, so its number is put in from the macro.
  const Case cases[] = {
      {OsError::from_errno(EIO), "Ein-/Ausgabefehler (os error 5)"},
      {OsError::from_errno(ENOENT), "Datei oder Ordner nicht gefunden (os error 2)"},
      {OsError::from_errno(EACCES), "Zugriff verweigert (os error 13)"},
      {OsError::from_errno(ENOSPC), "Kein Platz mehr auf dem Gerät (os error 28)"},
      {OsError::from_errno(ENOTEMPTY), "Ordner nicht leer (os error " + std::to_string(ENOTEMPTY) + ")"},
      {OsError::from_errno(EROFS), "Nur lesbares Dateisystem (os error " + std::to_string(EROFS) + ")"},
      // A value without its own words still says it is the system's, with its code.
      {OsError::from_errno(4095), "Systemfehler (os error 4095)"},
      // Windows speaks the user's language already; our own messages are ours.
      {OsError::from_windows(5, "Zugriff verweigert"), "Zugriff verweigert (os error 5)"},
      {OsError::custom(OsErrorKind::Other, "eigene"), "eigene"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.user_text(), c.user) << c.error.diagnostic();
  // The same error as in the first case, now through text(): the C library's words in place of the
  // German ones.
  EXPECT_EQ(OsError::from_errno(EIO).text(), std::string(std::strerror(EIO)) + " (os error 5)");
}

TEST(NetworkUserText, SaysTheKindOfFailureInGermanAndKeepsOwnTexts) {
  struct Case {
    NetworkFailure failure;
    std::string user;
  };
  // The raw message is the same for each case, so a result that differs from it must come from the
  // failure value. Only Own lets the raw message through.
  const Case cases[] = {
      {NetworkFailure::Own, "Name or service not known"},
      {NetworkFailure::HostNotFound, "Der Server ließ sich nicht finden (keine Verbindung?)"},
      {NetworkFailure::ResolverFailed, "Die Namensauflösung ist fehlgeschlagen"},
      {NetworkFailure::Unreachable, "Der Server ist nicht erreichbar"},
      {NetworkFailure::Timeout, "Der Server antwortet nicht (Zeitüberschreitung)"},
      {NetworkFailure::Tls, "Die sichere Verbindung ließ sich nicht aufbauen"},
      {NetworkFailure::Interrupted, "Die Verbindung ist abgebrochen"},
      {NetworkFailure::Other, "Die Übertragung ist fehlgeschlagen"},
  };
  for (const auto& c : cases) {
    const DownloadError::Network network{"h.example.net", "Name or service not known", true, c.failure};
    EXPECT_EQ(network_user_text(network), c.user);
    // The full text puts the host in front of the same user words, so for the other failure values
    // it does not show the raw message either.
    EXPECT_EQ(download_error_text(DownloadError{network}), "Netzwerkfehler bei h.example.net: " + c.user);
    // The log's form keeps the system's words.
    EXPECT_NE(diagnostic(DownloadError{network}).find("Name or service not known"), std::string::npos);
  }
}

}  // namespace
}  // namespace veltro
