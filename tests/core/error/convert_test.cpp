/*
 * Holds the conversion from CoreError to AppError to exact results. The first test sends a table
 * of errors through to_app_error and compares the serialized text; the other two swap spdlog's
 * default logger for one with an in-memory sink to see what the conversion logs. That logger
 * belongs to the whole process, so it has to be put back before a check can leave the test early.
 * Internal errors carry a new id per conversion and are therefore checked field by field, not as
 * text.
 */
#include "error/convert.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace veltro {
namespace {

// Paths below this folder come out with `~` in its place: /home/nutzer/Bilder/a.png becomes
// ~/Bilder/a.png, while /srv/x, outside it, stays whole.
const std::optional<std::filesystem::path> kHome = std::filesystem::path("/home/nutzer");

struct Case {
  const char* label;
  CoreError error;
  std::string json;  // compact text of the expected AppError
};

// Expected values are full JSON texts, so kind, field names, field order and wording are fixed. A
// Cancelled inside a download inside an install is still just `cancelled`. The area counts where
// inner errors are alike: NotFound names a `program` from the catalog, an `installation` from an
// install and a `setupScope` from a setup.
TEST(ToAppError, MapsEveryAreaToItsKind) {
  const IoError denied{IoOp::Write, "/home/nutzer/Bilder/a.png", OsError::from_errno(EACCES)};
  // `permissionDenied` carries a path text even when the error has none, and then it reads
  // `(unbekannt)`.
  const IoError denied_nopath{IoOp::Write, std::nullopt, OsError::from_errno(EPERM)};
  // A system code tells nothing about sizes, so both byte counts come out as 0;
  // InstallError::DiskFull brings its own numbers, as in the case with 10 and 3.
  const IoError full{IoOp::Write, "/srv/x", OsError::from_errno(ENOSPC)};
  const IoError full_win{IoOp::Write, "/srv/x", OsError::from_windows(112, "Datenträger voll")};
  // Code 5 means access denied only because from_windows made it; the same number from errno is
  // EIO, which the `broken` case turns into `io`.
  const IoError denied_win{IoOp::Rename, std::nullopt, OsError::from_windows(5, "Zugriff verweigert")};
  const IoError missing{IoOp::Read, std::nullopt, OsError::from_errno(ENOENT)};
  // Can be written out in full because the wording does not come from the C library and so does
  // not change with the system's language.
  const std::string missing_msg = "Datei oder Ordner nicht gefunden (os error 2)";
  const IoError broken{IoOp::Read, "/home/nutzer/a.png", OsError::from_errno(EIO)};

  // The raw strings use the delimiter j because `(unbekannt)"` has a bracket followed by a quote,
  // which would end a plain raw string. The NUL case passes a length, 5 characters, the NUL and 5
  // more making 11, as the text would otherwise stop at the NUL. In its expected text EF BF BD is
  // the UTF-8 form of U+FFFD, put in place of the control character; the literal is split after it
  // because the b that follows is a hex digit and would be read into the escape.
  const std::vector<Case> cases = {
      {"denied in home", CoreError{denied}, R"j({"kind":"permissionDenied","path":"~/Bilder/a.png"})j"},
      {"denied without path", CoreError{denied_nopath}, R"j({"kind":"permissionDenied","path":"(unbekannt)"})j"},
      {"disk full", CoreError{full}, R"j({"kind":"diskFull","path":"/srv/x","neededBytes":0,"availableBytes":0})j"},
      {"windows disk full", CoreError{full_win},
       R"j({"kind":"diskFull","path":"/srv/x","neededBytes":0,"availableBytes":0})j"},
      {"windows denied", CoreError{denied_win}, R"j({"kind":"permissionDenied","path":"(unbekannt)"})j"},
      {"install disk full", CoreError{InstallError{InstallError::DiskFull{"/home/nutzer/x", 10, 3}}},
       R"j({"kind":"diskFull","path":"~/x","neededBytes":10,"availableBytes":3})j"},
      {"print unsupported", CoreError{PrintError{PrintError::UnsupportedFormat{"bmp"}}},
       R"j({"kind":"unsupportedFormat","format":"bmp","supported":["png","jpeg","tiff","webp"]})j"},
      // A sound picture of a kind the decoders do not read is told from a damaged one.
      {"print unsupported kind", CoreError{PrintError{PrintError::Decode{"TIFF-Farbart Lab(8) wird nicht unterstützt", true}}},
       R"j({"kind":"imageUnsupported","reason":"TIFF-Farbart Lab(8) wird nicht unterstützt"})j"},
      {"print damaged", CoreError{PrintError{PrintError::Decode{"PNG: CRC error"}}},
       R"j({"kind":"imageDecode","reason":"PNG: CRC error"})j"},
      {"download too large", CoreError{DownloadError{DownloadError::TooLarge{100}}},
       R"j({"kind":"archiveTooLarge","limitBytes":100})j"},
      {"download size mismatch", CoreError{DownloadError{DownloadError::SizeMismatch{"f", 2, 1}}},
       R"j({"kind":"sizeMismatch","file":"f","expected":2,"actual":1})j"},
      {"catalog unknown key", CoreError{CatalogError{CatalogError::UnknownKey{"ABCD"}}},
       R"j({"kind":"signatureInvalid","subject":"catalog","reason":"unbekannter Schlüssel ABCD"})j"},
      {"catalog schema", CoreError{CatalogError{CatalogError::Schema{"programs[krita]", "fehlt"}}},
       R"j({"kind":"invalidInput","field":"catalog","reason":"programs[krita]: fehlt"})j"},
      {"catalog parse", CoreError{CatalogError{CatalogError::Parse{"expected value at line 1 column 1"}}},
       R"j({"kind":"invalidInput","field":"catalog","reason":"expected value at line 1 column 1"})j"},
      {"catalog not found", CoreError{CatalogError{CatalogError::NotFound{"gimp"}}},
       R"j({"kind":"notFound","entity":"program","id":"gimp"})j"},
      {"artifact key expired", CoreError{InstallError{VerifyError{VerifyError::KeyExpired{"F00"}}}},
       R"j({"kind":"signatureInvalid","subject":"artifact","reason":"Schlüssel abgelaufen: F00"})j"},
      {"artifact key not allowed", CoreError{VerifyError{VerifyError::KeyNotAllowed{"F00"}}},
       R"j({"kind":"signatureInvalid","subject":"artifact","reason":"Schlüssel nicht erlaubt: F00"})j"},
      {"install program running", CoreError{InstallError{InstallError::ProgramRunning{}}},
       R"j({"kind":"busy","reason":"programRunning","jobId":null})j"},
      {"install process", CoreError{InstallError{InstallError::Process{"exit 2"}}},
       R"j({"kind":"installVerificationFailed","reason":"exit 2"})j"},
      {"install not found", CoreError{InstallError{InstallError::NotFound{"i1"}}},
       R"j({"kind":"notFound","entity":"installation","id":"i1"})j"},
      {"archive unsupported", CoreError{ArchiveError{ArchiveError::Unsupported{"rar"}}},
       R"j({"kind":"archiveInvalid","reason":"rar"})j"},
      {"library archive", CoreError{LibraryError{ArchiveError{ArchiveError::UnsafeEntry{"/x", UnsafeEntryReason::AbsolutePath}}}},
       R"j({"kind":"archiveUnsafeEntry","entry":"/x","reason":"absolutePath"})j"},
      // Names from the archive reach the page without their control characters.
      {"archive entry with a NUL",
       CoreError{InstallError{ArchiveError{ArchiveError::UnsafeEntry{std::string("top/a\0b.txt", 11),
                                                                     UnsafeEntryReason::InvalidCharacters}}}},
       "{\"kind\":\"archiveUnsafeEntry\",\"entry\":\"top/a\xEF\xBF\xBD" "b.txt\",\"reason\":\"invalidCharacters\"}"},
      {"archive reason with an entry name",
       CoreError{InstallError{ArchiveError{ArchiveError::Invalid{"Eintragsart Other(65) wird nicht unterstützt (a\nb)"}}}},
       "{\"kind\":\"archiveInvalid\",\"reason\":\"Eintragsart Other(65) wird nicht unterstützt (a\xEF\xBF\xBD" "b)\"}"},
      {"library path", CoreError{LibraryError{RelPathError::ParentTraversal}},
       R"j({"kind":"invalidInput","field":"path","reason":"`..` im Pfad"})j"},
      {"detect not recognized", CoreError{DetectError{DetectError::NotRecognized{"blender", "/opt/b"}}},
       R"j({"kind":"invalidInput","field":"detect","reason":"keine blender-Installation erkannt in /opt/b"})j"},
      {"detect io", CoreError{DetectError{missing}},
       std::string(R"j({"kind":"io","op":"read","path":null,"message":")j") + missing_msg + "\"}"},
      {"io error in German", CoreError{broken},
       R"j({"kind":"io","op":"read","path":"~/a.png","message":"Ein-/Ausgabefehler (os error 5)"})j"},
      {"network not found",
       CoreError{DownloadError{DownloadError::Network{"download.kde.org", "Verbindung fehlgeschlagen: Name or service not known",
                                                      true, NetworkFailure::HostNotFound}}},
       R"j({"kind":"network","host":"download.kde.org","message":"Der Server ließ sich nicht finden (keine Verbindung?)","retryable":true})j"},
      {"network own text", CoreError{DownloadError{DownloadError::Network{"h", "zu viele Weiterleitungen", false}}},
       R"j({"kind":"network","host":"h","message":"zu viele Weiterleitungen","retryable":false})j"},
      {"launch not launchable", CoreError{LaunchError{LaunchError::NotLaunchable{"kaputt"}}},
       R"j({"kind":"launchFailed","programId":"","reason":"kaputt"})j"},
      {"launch unknown", CoreError{LaunchError{LaunchError::UnknownProgram{"x"}}},
       R"j({"kind":"notFound","entity":"program","id":"x"})j"},
      {"setup conflict", CoreError{SetupError{SetupError::Conflict{{"/home/nutzer/b", "/etc/a"}}}},
       R"j({"kind":"setupConflict","files":["~/b","/etc/a"]})j"},
      {"setup not found", CoreError{SetupError{SetupError::NotFound{"s"}}},
       R"j({"kind":"notFound","entity":"setupScope","id":"s"})j"},
      {"project template", CoreError{ProjectError{ProjectError::TemplateNotFound{"t"}}},
       R"j({"kind":"notFound","entity":"template","id":"t"})j"},
      {"print profile", CoreError{PrintError{PrintError::UnknownProfile{"dtg"}}},
       R"j({"kind":"notFound","entity":"printProfile","id":"dtg"})j"},
      {"busy", CoreError{CoreError::Busy{BusyInfo{BusyReason::JobRunning, "j"}}},
       R"j({"kind":"busy","reason":"jobRunning","jobId":"j"})j"},
      {"plan expired", CoreError{PlanExpired{"p"}}, R"j({"kind":"planExpired","planId":"p"})j"},
      {"cancelled deep", CoreError{InstallError{DownloadError{Cancelled{}}}}, R"j({"kind":"cancelled"})j"},
  };
  // No case in the table ends in `internal`: with an id that changes per conversion, a fixed
  // expected text could not match.
  for (const auto& c : cases) {
    const AppError a = to_app_error(c.error, kHome);
    EXPECT_EQ(serialize_app_error(a), c.json) << c.label;
    // Every variant but the internal ones converts the same way twice.
    EXPECT_EQ(to_app_error(c.error, kHome), a) << c.label;
  }
}

// The German words replace what the system said, so the conversion has to log it, or the system's
// wording would be lost to whoever reads the log.
TEST(ToAppError, AnErrnoShownInGermanLeavesTheSystemsTextInTheLog) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  auto previous = spdlog::default_logger();
  // The conversion logs through the default logger, so the sink must be in place before the call.
  // A logger made this way starts at level info and would drop lines below it.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  const AppError shown = to_app_error(CoreError{IoError{IoOp::Read, std::nullopt, OsError::from_errno(EIO)}}, kHome);
  const auto lines = sink->last_formatted();
  // Restored before the checks, because a failing ASSERT returns from the test at once and would
  // leave later tests logging into this sink.
  spdlog::set_default_logger(previous);

  EXPECT_EQ(std::get<AppError::Io>(shown.v).message, "Ein-/Ausgabefehler (os error 5)");
  ASSERT_EQ(lines.size(), 1u);
  // The system's wording differs by platform and language, so it is asked for again instead of
  // being written out.
  EXPECT_NE(lines[0].find(std::strerror(EIO)), std::string::npos) << lines[0];
}

// The id links what the user sees to the log: the one in the AppError must also stand in the log
// line written for it.
TEST(ToAppError, InternalGetsCorrelationIdAndOneErrorLogLine) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));

  const CoreError error{CoreError::Internal{"Zustand kaputt"}};
  const AppError first = to_app_error(error);
  // Hands over a copy, so `error` itself is left as it was.
  const AppError second = to_app_error_owned(CoreError{error});
  // The encoder's failures carry an id but write no line.
  const AppError encode = to_app_error(CoreError{PrintError{PrintError::Encode{"zlib"}}});
  // Out of memory while decoding is no fault of the file: an internal error, logged.
  const AppError memory = to_app_error(CoreError{PrintError{PrintError::OutOfMemory{}}});

  const auto lines = sink->last_formatted();
  spdlog::set_default_logger(previous);

  const auto& a = std::get<AppError::Internal>(first.v);
  const auto& b = std::get<AppError::Internal>(second.v);
  EXPECT_EQ(a.message, "Zustand kaputt");
  // Both come from the same CoreError, so the id belongs to the conversion and not to the error.
  EXPECT_NE(a.correlation_id, b.correlation_id);
  // std::get throws on another kind, so this also proves that the failure became `internal`.
  EXPECT_EQ(std::get<AppError::Internal>(encode.v).message, "Kodierung fehlgeschlagen: zlib");
  EXPECT_EQ(std::get<AppError::Internal>(memory.v).message, "Es war nicht genug Arbeitsspeicher frei.");

  // Four conversions, three lines, in the order first, second, memory. A line from the encoder
  // would take index 2, and the last check would then look for the wrong id.
  ASSERT_EQ(lines.size(), 3u);
  // spdlog's default pattern prints the level in brackets, which is what this looks for.
  EXPECT_NE(lines[0].find("[error]"), std::string::npos);
  EXPECT_NE(lines[0].find("interner Fehler: Zustand kaputt"), std::string::npos);
  EXPECT_NE(lines[0].find(a.correlation_id), std::string::npos);
  EXPECT_NE(lines[1].find(b.correlation_id), std::string::npos);
  EXPECT_NE(lines[2].find(std::get<AppError::Internal>(memory.v).correlation_id), std::string::npos);
}

}  // namespace
}  // namespace veltro
