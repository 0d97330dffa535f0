/*
 * Checks the readers for artifacts, signatures, launch hints, releases and enumeration names on
 * small JSON texts. Each record has a table of malformed documents whose full error string,
 * position included, must match, and tests of the values that come out of valid ones. Together
 * they fix which members are required, which fall back to a default and which may be null. Most
 * texts sit on a single line, so their errors differ by column alone and any edit to a text moves
 * the columns behind it. The last part walks the name tables and checks reading and writing
 * against each other.
 */
#include "catalog/reader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// Takes the reader function as an argument, so the artifact, signature, launch and release tables
// share it. Success becomes "ok", which differs from every expected message and so fails the row.
template <class F>
std::string outcome(std::string_view text, F&& read_fn) {
  auto result = json::read_document(text, std::forward<F>(read_fn));
  return result ? "ok" : result.error().text();
}

// One row of an error table: a complete document and the exact message it must produce. It stands
// outside the tests because four tables use it.
struct Case {
  std::string text;
  std::string error;
};

// The required members only.
constexpr std::string_view kArtifact =
    R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage",)"
    R"("size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})";

// Puts further members in front of the closing brace. This works because the record ends in `}`
// with nothing behind it and already has members, so the added comma is valid. `members` may hold
// several, separated by commas.
std::string artifact_with(std::string_view members) {
  std::string text(kArtifact);
  text.insert(text.size() - 1, "," + std::string(members));
  return text;
}

// The base record is 212 characters long, so its closing brace is column 212, where the missing
// `kind` is reported. An added member starts at 213: in the stripComponents row the key ends at
// 229, the colon is 230 and 1.0 fills 231 to 233, hence column 233.
TEST(CatalogReaderArtifact, MessagesAndPositions) {
  // Being absent and being null are different things here. stripComponents and checksumOrigin may
  // be left out but not set to null, and launch may be neither. An enumeration given something
  // other than a string yields "expected value" at the first character of that value, column 7 for
  // `"os":2`, whereas an unknown name is reported at its closing quote. The row that lacks both
  // url and sha256 names url.
  const Case cases[] =
      {
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"},"checksumOrigin":null})",
           "expected value at line 1 column 230"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"},"checksumOrigin":"pinned"})",
           "unknown variant `pinned`, expected `upstream` or `veltroPinned` at line 1 column 237"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"},"signature":{}})",
           "missing field `type` at line 1 column 226"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"},"signature":"sig"})",
           R"(invalid type: string "sig", expected struct SignatureSpec at line 1 column 229)"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"},"stripComponents":1.0})",
           "invalid type: floating point `1.0`, expected u32 at line 1 column 233"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"},"stripComponents":4294967296})",
           "invalid value: integer `4294967296`, expected u32 at line 1 column 240"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"},"stripComponents":null})",
           "invalid type: null, expected u32 at line 1 column 234"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":4e8,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "invalid type: floating point `400000000.0`, expected u64 at line 1 column 111"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":-1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "invalid value: integer `-1`, expected u64 at line 1 column 110"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":"1","sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           R"(invalid type: string "1", expected u64 at line 1 column 111)"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2.5,"launch":{"exe":"a.AppImage"}})",
           "invalid type: floating point `2.5`, expected u64 at line 1 column 183"},
          {R"({"os":"linux","arch":"x86_64","Kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "missing field `kind` at line 1 column 212"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "duplicate field `url` at line 1 column 82"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","fileName":"a.AppImage","size":1,"checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "missing field `url` at line 1 column 169"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","launch":{"exe":"a.AppImage"}})",
           "missing field `unpackedSizeMax` at line 1 column 192"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2})",
           "missing field `launch` at line 1 column 182"},
          {R"({"os":"linux","arch":"arm64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "unknown variant `arm64`, expected one of `x86_64`, `aarch64`, `universal` at line 1 column 28"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"},"installerType":"msi"})",
           "unknown variant `msi`, expected `nsis` or `inno` at line 1 column 233"},
          {R"({"os":"linux","arch":"x86_64","kind":"Zip","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "unknown variant `Zip`, expected one of `zip`, `7z`, `tarXz`, `tarGz`, `dmg`, `appImage`, "
           "`sfx7z`, `exeInstaller` at line 1 column 42"},
          {R"({"os":"Linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "unknown variant `Linux`, expected one of `windows`, `macos`, `linux` at line 1 column 13"},
          {R"({"os":2,"arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":{"exe":"a.AppImage"}})",
           "expected value at line 1 column 7"},
          {R"({"os":"linux","arch":"x86_64","kind":"appImage","url":"https://x/a.AppImage","fileName":"a.AppImage","size":1,"sha256":"ab","checksumSource":"https://x/a.sha256","unpackedSizeMax":2,"launch":null})",
           "invalid type: null, expected struct LaunchSpec at line 1 column 195"},
      };
  // The full text is printed on a mismatch, since the rows differ in small details and have no
  // names.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_artifact_spec), c.error) << c.text;
}

// Both texts must give the same artifact: one leaves the optional members out, the other sets them
// to null.
TEST(CatalogReaderArtifact, DefaultsWhenAbsentAndNullForOptionalMembers) {
  // `notes` appears twice in the second text on purpose: an unknown key is skipped each time,
  // while repeating a known one, such as url, is an error.
  const std::string cases[] = {
      std::string(kArtifact),
      artifact_with(
          R"("installerType":null,"signature":null,"macAppName":null,"notes":{"a":[null,1.5]},"notes":7)"),
  };
  for (const auto& text : cases) {
    auto artifact = json::read_document(text, read_artifact_spec);
    ASSERT_TRUE(artifact) << artifact.error().text();
    EXPECT_EQ(artifact->os, Os::Linux);
    EXPECT_EQ(artifact->arch, ArtifactArch::X86_64);
    EXPECT_EQ(artifact->kind, ArtifactKind::AppImage);
    EXPECT_FALSE(artifact->installer_type);
    // Without the member, the origin is Upstream. This is a default value, not an empty optional,
    // so it cannot be told apart from an explicit "upstream".
    EXPECT_EQ(artifact->checksum_origin, ChecksumOrigin::Upstream);
    EXPECT_FALSE(artifact->signature);
    EXPECT_EQ(artifact->strip_components, 0u);
    EXPECT_FALSE(artifact->mac_app_name);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_EQ(artifact->launch,
              (LaunchSpec{"a.AppImage", std::nullopt, {}, FileArgsMode::Append, std::nullopt}));
  }
}

// Members that have a default are given another value, so one that the reader dropped would be
// noticed: checksumOrigin is not upstream, enforce is false, stripComponents is not 0 and fileArgs
// is not append.
TEST(CatalogReaderArtifact, ReadsEveryMember) {
  const std::string text = R"({
  "os": "windows", "arch": "x86_64", "kind": "exeInstaller", "installerType": "inno",
  "url": "https://dl.example/setup-1.0.exe", "fileName": "setup-1.0.exe",
  "size": 18446744073709551615, "sha256": "0123", "checksumSource": "https://dl.example/SHA256SUMS",
  "checksumOrigin": "veltroPinned",
  "signature": {"type": "minisign", "enforce": false, "url": "https://dl.example/setup-1.0.exe.minisig",
                "publicKeys": ["RWQ1", "RWQ2"], "fingerprints": []},
  "stripComponents": 4294967295, "unpackedSizeMax": 900000000, "macAppName": "Tool.app",
  "launch": {"exe": "tool.exe", "exeGlob": "Tool*/tool.exe", "args": ["--safe", ""], "fileArgs": "none",
             "portableMarker": "portable"}
})";
  auto artifact = json::read_document(text, read_artifact_spec);
  ASSERT_TRUE(artifact) << artifact.error().text();
  ArtifactSpec expected;
  expected.os = Os::Windows;
  expected.arch = ArtifactArch::X86_64;
  expected.kind = ArtifactKind::ExeInstaller;
  expected.installer_type = InstallerType::Inno;
  expected.url = "https://dl.example/setup-1.0.exe";
  expected.file_name = "setup-1.0.exe";
  // This is 2^64 - 1, the largest u64. A double cannot hold it exactly, so the test also shows
  // that the size does not pass through floating point.
  expected.size = 18446744073709551615u;
  expected.sha256 = "0123";
  expected.checksum_source = "https://dl.example/SHA256SUMS";
  expected.checksum_origin = ChecksumOrigin::VeltroPinned;
  // Filled by position: type, enforce, url, public keys, fingerprints. The empty last list matches
  // the `[]` in the text.
  expected.signature = SignatureSpec{
      SignatureType::Minisign, false, "https://dl.example/setup-1.0.exe.minisig", {"RWQ1", "RWQ2"}, {}};
  // The largest u32 is accepted; the error table above shows that 4294967296, one more, is
  // refused.
  expected.strip_components = 4294967295u;
  expected.unpacked_size_max = 900000000u;
  expected.mac_app_name = "Tool.app";
  // The empty second argument must survive as an argument of its own, so the list has two entries,
  // not one.
  expected.launch = LaunchSpec{"tool.exe", "Tool*/tool.exe", {"--safe", ""}, FileArgsMode::None, "portable"};
  EXPECT_EQ(*artifact, expected);
}

// --- Signatures and launch hints -----------------------------------------------

constexpr std::string_view kSignature =
    R"({"type":"pgp","url":"https://x/a.sig","publicKeys":["K"],"fingerprints":["F"]})";

// Same insertion as artifact_with, but for a record of the caller's choice. That record must end
// in its closing brace and must not be empty.
std::string with_member(std::string_view record, std::string_view member) {
  std::string text(record);
  text.insert(text.size() - 1, "," + std::string(member));
  return text;
}

// The minisign rows show that each of the two key lists has to be present, even when the other one
// is there. A bad list entry is reported at the entry itself: in `["K",1]` the bracket is column
// 52 and the 1 is column 57.
TEST(CatalogReaderSignature, MessagesAndPositions) {
  const Case cases[] = {
      {R"({"type":"gpg","url":"https://x/a.sig","publicKeys":["K"],"fingerprints":["F"]})",
       "unknown variant `gpg`, expected `pgp` or `minisign` at line 1 column 13"},
      {R"({"type":"minisign","url":"https://x/a.sig","fingerprints":["F"]})",
       "missing field `publicKeys` at line 1 column 64"},
      {R"({"type":"minisign","url":"https://x/a.sig","publicKeys":["K"]})",
       "missing field `fingerprints` at line 1 column 62"},
      {R"({"type":"pgp","url":"https://x/a.sig","publicKeys":["K",1],"fingerprints":["F"]})",
       "invalid type: integer `1`, expected a string at line 1 column 57"},
      {R"({"type":"pgp","url":"https://x/a.sig","publicKeys":["K"],"fingerprints":null})",
       "invalid type: null, expected a sequence at line 1 column 76"},
      {R"({"type":"pgp","url":"https://x/a.sig","publicKeys":["K"],"fingerprints":["F"],"enforce":"yes"})",
       R"(invalid type: string "yes", expected a boolean at line 1 column 93)"},
      {R"({"type":"pgp","url":"https://x/a.sig","publicKeys":["K"],"fingerprints":["F"],"enforce":null})",
       "invalid type: null, expected a boolean at line 1 column 92"},
      {R"({"type":"pgp","url":"https://x/a.sig","publicKeys":["K"],"fingerprints":["F"],"type":"pgp"})",
       "duplicate field `type` at line 1 column 84"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_signature_spec), c.error) << c.text;
}

// A signature without `enforce` is enforced; only an explicit false turns that off. Null is no
// substitute for leaving the member out, as the table above refuses it.
TEST(CatalogReaderSignature, EnforcedUnlessSaidOtherwise) {
  const std::pair<std::string, bool> cases[] = {
      {std::string(kSignature), true},
      {with_member(kSignature, R"("enforce":true)"), true},
      {with_member(kSignature, R"("enforce":false)"), false},
  };
  for (const auto& [text, enforce] : cases) {
    auto signature = json::read_document(text, read_signature_spec);
    // Two levels have to be checked: the outer result says whether the text was read, the inner
    // optional whether it held a signature. Only then may the loop go through both with
    // `(*signature)->`.
    ASSERT_TRUE(signature && *signature) << text;
    EXPECT_EQ((*signature)->enforce, enforce) << text;
    EXPECT_EQ((*signature)->type, SignatureType::Pgp);
    EXPECT_EQ((*signature)->public_keys, std::vector<std::string>{"K"});
  }
  // Empty key lists pass the reader (the validation judges them); null is no signature.
  auto empty = json::read_document(R"({"type":"minisign","url":"u","publicKeys":[],"fingerprints":[]})",
                                   read_signature_spec);
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->public_keys.empty());
  // The read succeeds and yields an empty optional, and the spaces around the value do no harm.
  // This is what lets an artifact carry `"signature":null`.
  auto none = json::read_document(" null ", read_signature_spec);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

// exeGlob does not stand in for exe, which stays required. fileArgs and args may be absent but not
// null, and they say so differently: fileArgs is an enumeration and gives "expected value" at the
// first letter of null, column 35, while args gives "invalid type" at the last letter, column 34.
TEST(CatalogReaderLaunch, MessagesAndPositions) {
  const Case cases[] = {
      {R"({"exeGlob":"*.exe"})", "missing field `exe` at line 1 column 19"},
      {R"({"exe":"bin/krita.exe","fileArgs":null})", "expected value at line 1 column 35"},
      {R"({"exe":"bin/krita.exe","fileArgs":"prepend"})",
       "unknown variant `prepend`, expected `append` or `none` at line 1 column 43"},
      {R"({"exe":"bin/krita.exe","args":null})",
       "invalid type: null, expected a sequence at line 1 column 34"},
      {R"({"exe":"bin/krita.exe","args":"--x"})",
       R"(invalid type: string "--x", expected a sequence at line 1 column 35)"},
      {R"({"exe":"bin/krita.exe","portableMarker":true})",
       "invalid type: boolean `true`, expected a string at line 1 column 44"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_launch_spec), c.error) << c.text;
}

TEST(CatalogReaderLaunch, OptionalTextsNullAndArgsInOrder) {
  auto launch = json::read_document(
      R"({"exe":"blender.exe","exeGlob":null,"portableMarker":null,"args":["b","a","b"]})", read_launch_spec);
  ASSERT_TRUE(launch) << launch.error().text();
  EXPECT_FALSE(launch->exe_glob);
  EXPECT_FALSE(launch->portable_marker);
  // The repeated "b" shows that arguments are neither sorted nor stripped of duplicates. The
  // parentheses again shield the commas from the macro.
  EXPECT_EQ(launch->args, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(launch->file_args, FileArgsMode::Append);
}

// --- Releases -------------------------------------------------------------------

TEST(CatalogReaderRelease, MessagesAndPositions) {
  const Case cases[] = {
      {R"({"version":"5.2.2","channel":"beta","artifacts":[]})",
       "unknown variant `beta`, expected one of `stable`, `lts`, `preview` at line 1 column 35"},
      {R"({"version":"5.2.2","artifacts":[]})", "missing field `channel` at line 1 column 34"},
      {R"({"version":"5.2.2","channel":"lts"})", "missing field `artifacts` at line 1 column 35"},
      {R"({"version":"5.2.2","channel":"lts","artifacts":[[]]})",
       "invalid type: sequence, expected struct ArtifactSpec at line 1 column 48"},
      {R"({"version":5.2,"channel":"lts","artifacts":[]})",
       "invalid type: floating point `5.2`, expected a string at line 1 column 14"},
      {R"({"version":"5.2.2","channel":"lts","artifacts":[],"releasedAt":20260915})",
       "invalid type: integer `20260915`, expected a string at line 1 column 71"},
      {R"({"version":"5.2.2","channel":"lts","artifacts":{}})",
       "invalid type: map, expected a sequence at line 1 column 47"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_release_spec), c.error) << c.text;
}

// A release with no artifacts reads without error, and a null date equals a missing one. The
// second text puts releasedAt first, so the order of the members does not matter.
TEST(CatalogReaderRelease, EmptyArtifactsAndNullDate) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"version":"26.08.2","channel":"stable","artifacts":[]})", std::nullopt},
      {R"({"releasedAt":null,"version":"26.08.2","channel":"stable","artifacts":[]})", std::nullopt},
      {R"({"version":"26.08.2","channel":"stable","releasedAt":"2026-10-13","artifacts":[]})", "2026-10-13"},
  };
  // The expected date is itself an optional, so one comparison covers both presence and content.
  for (const auto& [text, date] : cases) {
    auto release = json::read_document(text, read_release_spec);
    ASSERT_TRUE(release) << text;
    EXPECT_EQ(release->version, "26.08.2");
    EXPECT_EQ(release->channel, ReleaseChannel::Stable);
    EXPECT_EQ(release->released_at, date);
    EXPECT_TRUE(release->artifacts.empty());
  }
}

TEST(CatalogReaderRelease, KeepsArtifactsInDocumentOrder) {
  // The two records differ in `os` alone, which therefore tells which one stands where in the
  // result. The 7 is the length of `"linux"` with its quotes.
  std::string mac(kArtifact);
  mac.replace(mac.find("\"linux\""), 7, "\"macos\"");
  const std::string doc =
      R"({"version":"1.4.4","channel":"preview","artifacts":[)" + mac + "," + std::string(kArtifact) + "]}";
  auto release = json::read_document(doc, read_release_spec);
  ASSERT_TRUE(release) << release.error().text();
  EXPECT_EQ(release->channel, ReleaseChannel::Preview);
  // Fatal on purpose: the indexing below must not run on a shorter list.
  ASSERT_EQ(release->artifacts.size(), 2u);
  EXPECT_EQ(release->artifacts[0].os, Os::Macos);
  EXPECT_EQ(release->artifacts[1].os, Os::Linux);
}

// --- Enumeration names --------------------------------------------------------------

// Every declared name reads as the value at its place, and catalog_name
// writes it back.
template <class E>
void expect_names_read_in_order() {
  // The position in this table has to equal the numeric value of the enumerator, so the
  // enumeration must count up from 0 without gaps. For ArtifactKind the names run from `zip` at 0
  // to `exeInstaller` at 7.
  const auto& names = CatalogNames<E>::values;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The name is only wrapped in quotes, not escaped, so this relies on names without quotes or
    // backslashes.
    const std::string text = "\"" + std::string(names[i]) + "\"";
    auto value = json::read_document(text, [](json::Reader& r) { return read_catalog_enum<E>(r); });
    // ASSERT_TRUE leaves just this helper, so after a failure the caller still goes on to the next
    // enumeration.
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(static_cast<std::size_t>(*value), i) << text;
    EXPECT_EQ(catalog_name(*value), names[i]);
    // Looking the name up directly must agree with reading it from JSON, so the two ways cannot
    // drift apart.
    EXPECT_EQ(catalog_value<E>(names[i]), *value);
  }
}

// The list is kept by hand, so a new enumeration is covered only once it has a line here.
TEST(CatalogReaderEnums, NamesReadInDeclaredOrder) {
  expect_names_read_in_order<Os>();
  expect_names_read_in_order<ProgramCategory>();
  expect_names_read_in_order<ReleaseChannel>();
  expect_names_read_in_order<ArtifactArch>();
  expect_names_read_in_order<ArtifactKind>();
  expect_names_read_in_order<InstallerType>();
  expect_names_read_in_order<ChecksumOrigin>();
  expect_names_read_in_order<SignatureType>();
  expect_names_read_in_order<FileArgsMode>();
  expect_names_read_in_order<ConfigVersionDir>();
  expect_names_read_in_order<RootKind>();
  expect_names_read_in_order<PrintProvider>();
  expect_names_read_in_order<PrintProductKind>();
  expect_names_read_in_order<PrintPlacement>();
  expect_names_read_in_order<PrintTechnique>();
  expect_names_read_in_order<UploadFormat>();
  expect_names_read_in_order<ColorProfile>();
  expect_names_read_in_order<RuleSeverity>();
  // The helper compares names with numbers and never mentions an enumerator. These lines tie some
  // enumerators to their number or name: the last ArtifactKind, and two names that start with a
  // digit and so cannot be spelled the same way in C++.
  EXPECT_EQ(static_cast<int>(ArtifactKind::ExeInstaller), 7);
  EXPECT_EQ(catalog_name(ArtifactKind::SevenZ), "7z");
  EXPECT_EQ(catalog_name(ProgramCategory::ThreeD), "3d");
}

}  // namespace
}  // namespace veltro
