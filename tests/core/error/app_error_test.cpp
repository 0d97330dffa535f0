/*
 * Pins the JSON forms of AppError, compact, indented and as a value tree, and the rules for
 * reading them back. A shared list with a sample per kind goes through the writers and then
 * deserialize_app_error, so both directions are held to the same shape. Further tests fix exact
 * output, the start of failure messages, null standing for no error, and fresh correlation ids.
 */
#include "error/app_error.hpp"

#include <set>

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace veltro {
namespace {

// One value of every kind, with every field set to something distinctive.
std::vector<AppError> one_of_each_kind() {
  // A new kind needs a sample here, or the round trip test stops at its size check. The values
  // strain writer and reader: quotes, a newline, backslashes, umlauts, an empty list, absent
  // optionals, and 18446744073709551615, the largest unsigned 64-bit value, which a detour through
  // a double would round.
  return {
      {AppError::NotFound{EntityKind::SetupPack, "basis"}},
      {AppError::InvalidInput{"path", "`..` im Pfad"}},
      {AppError::PlanExpired{"p1"}},
      {AppError::ConsentMismatch{"p2"}},
      {AppError::Busy{BusyReason::JobRunning, std::nullopt}},
      {AppError::Cancelled{}},
      {AppError::Io{IoOp::CreateDir, std::nullopt, "kaputt \"zitiert\"\n"}},
      {AppError::PermissionDenied{"~/Bilder"}},
      {AppError::DiskFull{"C:\\Daten", 0, 0}},
      {AppError::Network{"example.org", "Zeitüberschreitung", true}},
      {AppError::HttpStatus{"example.org", 503}},
      {AppError::HostNotAllowed{"evil.example"}},
      {AppError::InsecureUrl{"http://x"}},
      {AppError::ChecksumMismatch{"a.zip", "aa", "bb"}},
      {AppError::SizeMismatch{"a.zip", 18446744073709551615ull, 1}},
      {AppError::SignatureInvalid{SignatureSubject::AppUpdate, "Signatur leer"}},
      {AppError::CatalogRollback{7, 5}},
      {AppError::CatalogIncompatible{4294967295u, "2.0.0"}},
      {AppError::UnsupportedPlatform{"krita", Os::Linux, Arch::Aarch64}},
      {AppError::ArchiveInvalid{"kein zip"}},
      {AppError::ArchiveUnsafeEntry{"../x", UnsafeEntryReason::DuplicateEntry}},
      {AppError::ArchiveTooLarge{1 << 30}},
      {AppError::InstallVerificationFailed{"fehlt"}},
      {AppError::LaunchFailed{"", "nicht startbar"}},
      {AppError::SetupConflict{{}}},
      {AppError::SetupUnsupported{"basis", SetupUnsupportedReason::Platform}},
      {AppError::ImageDecode{"defekt"}},
      {AppError::ImageUnsupported{"TIFF-Farbart YCbCr(8) wird nicht unterstützt"}},
      {AppError::ImageTooLarge{12000, 11000, 120000000}},
      {AppError::UnsupportedFormat{"bmp", {"png", "jpeg", "tiff", "webp"}}},
      {AppError::LibraryNotConfigured{}},
      {AppError::LibraryRootInvalid{RootInvalidReason::InsideAppData}},
      {AppError::PackInvalid{"x"}},
      {AppError::UpdateFailed{"y"}},
      {AppError::Internal{"m", "0f8fad5b-d9cb-469f-a165-70867728950e"}},
  };
}

// The forms differ in layout and key order, yet one reader must take them. The tree's dump sorts
// its keys, so `kind` can come after other fields, as in `correlationId`, `kind`, `message`; a
// reader that needs `kind` first would fail here.
TEST(AppErrorJson, EveryKindRoundTripsThroughAllThreeForms) {
  const auto errors = one_of_each_kind();
  ASSERT_EQ(errors.size(), kAppErrorKindCount);
  // A set drops repeats, so listing one kind twice in place of another passes the size check above
  // but leaves this set one short at the end.
  std::set<std::string_view> kinds;
  for (const auto& error : errors) {
    kinds.insert(error.kind());
    for (const std::string& text :
         {serialize_app_error(error), app_error_pretty(error), json::dump(app_error_to_value(error))}) {
      auto back = deserialize_app_error(text);
      ASSERT_TRUE(back) << text << ": " << back.error().text();
      EXPECT_EQ(*back, error) << text;
    }
  }
  EXPECT_EQ(kinds.size(), kAppErrorKindCount);
  EXPECT_EQ(app_error_kinds().front(), "notFound");
  EXPECT_EQ(app_error_kinds().back(), "internal");
}

// The whole text is compared, so renaming, moving or leaving out a field breaks a case. An absent
// optional is written as null, an empty list as [] and a zero as 0; nothing is dropped for being
// empty.
TEST(AppErrorJson, CompactTextKeepsDeclarationOrderAndNulls) {
  struct Case {
    AppError error;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{AppError::Busy{BusyReason::JobRunning, std::nullopt}}, R"({"kind":"busy","reason":"jobRunning","jobId":null})"},
      {{AppError::Io{IoOp::Read, std::nullopt, "m"}}, R"({"kind":"io","op":"read","path":null,"message":"m"})"},
      {{AppError::DiskFull{"p", 0, 0}}, R"({"kind":"diskFull","path":"p","neededBytes":0,"availableBytes":0})"},
      {{AppError::SetupConflict{{}}}, R"({"kind":"setupConflict","files":[]})"},
      {{AppError::Cancelled{}}, R"({"kind":"cancelled"})"},
      {{AppError::Internal{"m", "id"}}, R"({"kind":"internal","message":"m","correlationId":"id"})"},
      {{AppError::UnsupportedPlatform{"krita", Os::Macos, Arch::X86_64}},
       R"({"kind":"unsupportedPlatform","programId":"krita","os":"macos","arch":"x86_64"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialize_app_error(c.error), c.text);
    EXPECT_EQ(app_error_text(c.error), c.text);
  }
}

TEST(AppErrorJson, ValueTreeSortsKeysAndPrettyKeepsOrder) {
  const AppError error{AppError::Internal{"m", "id"}};
  EXPECT_EQ(json::dump(app_error_to_value(error)), R"({"correlationId":"id","kind":"internal","message":"m"})");
  EXPECT_EQ(app_error_pretty(error), "{\n  \"kind\": \"internal\",\n  \"message\": \"m\",\n  \"correlationId\": \"id\"\n}");
  const auto busy = app_error_to_value(AppError{AppError::Busy{BusyReason::SetupRunning, std::nullopt}});
  EXPECT_TRUE(busy.at("jobId").is_null());
}

TEST(AppErrorJson, ReadingRules) {
  struct Case {
    const char* text;
    bool ok;
    const char* message;  // start of the failure message
  };
  // Accepted: `kind` in last place, unknown fields with nested values, and an optional field left
  // out or null. Refused: a missing required field, a known field given twice even with the same
  // value, a variant in the wrong letter case, a wrong type, and a number out of range such as
  // status 70000.
  const std::vector<Case> cases = {
      {R"({"kind":"busy","reason":"jobRunning"})", true, ""},
      {R"({"reason":"jobRunning","jobId":"j","kind":"busy"})", true, ""},
      {R"({"kind":"cancelled","anything":[1,{"x":null}]})", true, ""},
      {R"({"kind":"libraryNotConfigured","kind2":1})", true, ""},
      {R"({"kind":"notFound","entity":"setupPack","id":"x","extra":true})", true, ""},
      {R"({"kind":"notFound","entity":16,"id":"x"})", false, "expected value"},
      {R"({"kind":"notFound","entity":"SetupPack","id":"x"})", false, "unknown variant `SetupPack`"},
      {R"({"kind":"notFound","id":"x"})", false, "missing field `entity`"},
      {R"({"kind":"notFound","entity":"job","id":"x","id":"y"})", false, "duplicate field `id`"},
      {R"({"kind":"cancelled","kind":"cancelled"})", false, "duplicate field `kind`"},
      {R"({"kind":"oops"})", false, "unknown variant `oops`, expected one of `notFound`, `invalidInput`"},
      {R"({"reason":"jobRunning"})", false, "missing field `kind`"},
      {R"({"kind":"network","host":"h","message":"m","retryable":"yes"})", false, "invalid type: string \"yes\""},
      {R"({"kind":"httpStatus","host":"h","status":70000})", false, "invalid value: integer `70000`"},
      {R"({"kind":"setupConflict","files":[1]})", false, "invalid type: integer `1`"},
      {R"({"kind":"io","op":"read","message":"m"})", true, ""},
      {R"({"kind":"io","op":"read","path":null,"message":"m"})", true, ""},
      {R"([])", false, "invalid type: sequence"},
  };
  for (const auto& c : cases) {
    auto result = deserialize_app_error(c.text);
    EXPECT_EQ(result.has_value(), c.ok) << c.text;
    // The second condition keeps error() from being asked of a success when a case that should
    // fail was read after all; the line above has reported that already.
    if (!c.ok && !result) {
      // rfind with start 0 can match only at the beginning, so this is a prefix check and the tail
      // of the message stays free.
      EXPECT_EQ(result.error().message.rfind(c.message, 0), 0u) << c.text << " -> " << result.error().text();
    }
  }
  const auto busy = deserialize_app_error(R"({"kind":"busy","reason":"jobRunning"})");
  ASSERT_TRUE(busy);
  EXPECT_EQ(*busy, (AppError{AppError::Busy{BusyReason::JobRunning, std::nullopt}}));
}

// One reader takes both elements, so the optional read must consume exactly its own value: a null
// left unread would keep the second element from coming out as `cancelled`.
TEST(AppErrorJson, OptionalMemberReadsNullAsNone) {
  json::Reader reader(R"([null, {"kind":"cancelled"}])");
  ASSERT_TRUE(reader.begin_array());
  // The star takes the bool out of the result; without it the check would ask only whether the
  // call worked.
  ASSERT_TRUE(*reader.has_next());
  auto none = read_optional_app_error(reader);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  ASSERT_TRUE(*reader.has_next());
  auto some = read_optional_app_error(reader);
  ASSERT_TRUE(some);
  ASSERT_TRUE(some->has_value());
  EXPECT_EQ((*some)->kind(), "cancelled");
  EXPECT_FALSE(*reader.has_next());
}

TEST(AppErrorJson, NewInternalErrorsGetFreshCorrelationIds) {
  const auto a = new_internal_error("x");
  const auto b = new_internal_error("x");
  const auto& ia = std::get<AppError::Internal>(a.v);
  const auto& ib = std::get<AppError::Internal>(b.v);
  EXPECT_EQ(ia.message, "x");
  // 36 is the length of a UUID in text form, 32 hex digits and 4 hyphens; the characters
  // themselves are not checked.
  EXPECT_EQ(ia.correlation_id.size(), 36u);
  EXPECT_NE(ia.correlation_id, ib.correlation_id);
}

}  // namespace
}  // namespace veltro
