/*
 * Table-driven tests for the step from manifest text to update decision. parse_release_manifest
 * turns the text into a manifest, and select_update compares it with the running version and picks
 * the entry of one platform. Either step can refuse, so the tests tell three outcomes apart: an
 * error, a valid manifest without an update, and an offered PendingUpdate. The first row of the
 * case table also feeds a second test, so its content and position matter. Date formatting,
 * platform names and exact version comparison are checked on their own.
 */
#include <gtest/gtest.h>

#include "updater/manifest.hpp"

namespace veltro::shell {
namespace {

// The version every row is measured against; 0.1.0 makes 0.1.1 an update and 0.1.0-rc.1 an older
// release.
const SemVer kRunning = *parse_semver("0.1.0");

// One row of the decision table. Rows that expect an error leave `offered` null, so it may be read
// only after the error branch has been left.
struct ManifestCase {
  const char* name;
  const char* manifest;
  // Expected: an error containing this text, or (empty) no error.
  const char* error;
  // When no error: the version offered, or empty for "no update".
  const char* offered;
};

// The two rows with old versions have an empty platforms object and still expect no error: a
// missing platform entry counts only once the version is newer. A null signature is reported like
// an absent one. New rows belong below the first, which another test reads by index.
const ManifestCase kManifestCases[] = {
    {"newer release for this platform",
     R"({"version":"0.2.0","notes":"Neu","pub_date":"2025-03-01T12:00:00Z","platforms":)"
     R"({"linux-x86_64":{"url":"https://veltro.studio/a","signature":"c2ln"},)"
     R"("windows-x86_64":{"url":"https://veltro.studio/b","signature":"c2ln"}}})",
     "", "0.2.0"},
    {"leading v and unknown keys",
     R"({"version":"v0.1.1","extra":[1,{}],"url":"https://veltro.studio/a","signature":"c2ln"})", "",
     "0.1.1"},
    {"same version as the running one",
     R"({"version":"0.1.0","platforms":{"linux-x86_64":{"url":"https://veltro.studio/a","signature":"c2ln"}}})",
     "", ""},
    {"older version", R"({"version":"0.0.9","platforms":{}})", "", ""},
    {"pre-release of the running version", R"({"version":"0.1.0-rc.1","platforms":{}})", "", ""},
    {"platform missing", R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
     "the platform `linux-x86_64` was not found", nullptr},
    {"url missing", R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
     "the `url` field was not set on the updater response", nullptr},
    {"signature null", R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u","signature":null}}})",
     "the `signature` field was not set on the updater response", nullptr},
    {"top-level url without signature", R"({"version":"0.2.0","url":"u"})",
     "the `signature` field was not set on the updater response", nullptr},
    {"bad version", R"({"version":"0.2","platforms":{}})",
     "the `version` field of the update manifest is not a valid", nullptr},
    {"version missing", R"({"platforms":{}})", "missing field `version`", nullptr},
    {"bad date", R"({"version":"0.2.0","pub_date":"gestern","platforms":{}})", "`pub_date`", nullptr},
    {"not JSON", "<html>", "the update manifest could not be read", nullptr},
    {"trailing text", R"({"version":"0.2.0"} x)", "trailing characters", nullptr},
    {"platforms not an object", R"({"version":"0.2.0","platforms":[]})", "could not be read", nullptr},
};

TEST(UpdateManifest, DecidesWhetherAnUpdateIsOffered) {
  for (const auto& c : kManifestCases) {
    SCOPED_TRACE(c.name);
    auto manifest = parse_release_manifest(c.manifest);
    // Folds both steps into one result, so a row need not say whether parsing or selecting refuses
    // it. The parse error is carried over unchanged.
    tl::expected<std::optional<PendingUpdate>, UpdateError> decided =
        manifest ? select_update(*manifest, kRunning, "linux-x86_64")
                 : tl::expected<std::optional<PendingUpdate>, UpdateError>(tl::unexpect, manifest.error());
    // An empty expected text means success. The `continue` below keeps error rows from reaching
    // the dereference of their null `offered`.
    if (*c.error != '\0') {
      ASSERT_FALSE(decided);
      EXPECT_EQ(decided.error().kind, UpdateError::Kind::Failed);
      EXPECT_NE(decided.error().message.find(c.error), std::string::npos) << decided.error().message;
      continue;
    }
    ASSERT_TRUE(decided) << decided.error().message;
    if (*c.offered == '\0') {
      EXPECT_FALSE(decided->has_value());
    } else {
      ASSERT_TRUE(decided->has_value());
      EXPECT_EQ((*decided)->version, c.offered);
    }
  }
}

TEST(UpdateManifest, TakesTheEntryOfThisPlatform) {
  // Row 0 lists two platforms with different addresses, so taking the wrong entry would show in
  // the URL.
  auto manifest = parse_release_manifest(kManifestCases[0].manifest);
  ASSERT_TRUE(manifest);
  auto update = select_update(*manifest, kRunning, "windows-x86_64");
  // Two layers: the expected says that the decision worked, the optional inside it that there is
  // an update.
  ASSERT_TRUE(update && *update);
  EXPECT_EQ((*update)->download_url, "https://veltro.studio/b");
  EXPECT_EQ((*update)->signature, "c2ln");
  EXPECT_EQ((*update)->notes, "Neu");
  EXPECT_EQ((*update)->date, "2025-03-01T12:00:00Z");

  // Without notes or date both stay absent.
  auto bare = parse_release_manifest(R"({"version":"1.0.0","notes":null,"url":"u","signature":"s"})");
  ASSERT_TRUE(bare);
  // There is no platforms object here; the top-level url and signature serve whichever platform
  // asks.
  auto offered = select_update(*bare, kRunning, "linux-x86_64");
  ASSERT_TRUE(offered && *offered);
  EXPECT_EQ((*offered)->notes, std::nullopt);
  EXPECT_EQ((*offered)->date, std::nullopt);
}

TEST(UpdateManifest, FormatsTheDateWithWholeSecondsAndItsOffset) {
  // Fractions are cut, not rounded: 12:00:00.987654 stays 12:00:00. A local offset such as +02:00
  // is kept rather than converted to UTC, while +00:00 and a lower-case z both become Z, and a
  // space between date and time becomes T.
  const std::pair<const char*, const char*> cases[] = {
      {"2025-03-01T12:00:00Z", "2025-03-01T12:00:00Z"},
      {"2025-03-01T12:00:00.987654Z", "2025-03-01T12:00:00Z"},
      {"2025-03-01T12:30:15.5+02:00", "2025-03-01T12:30:15+02:00"},
      {"2025-03-01T00:10:00-05:30", "2025-03-01T00:10:00-05:30"},
      {"2025-03-01T12:00:00+00:00", "2025-03-01T12:00:00Z"},
      {"2025-03-01 12:00:00z", "2025-03-01T12:00:00Z"},
  };
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(format_release_date(given), expected);
  }
  // A date without a time is refused rather than completed with midnight.
  EXPECT_EQ(format_release_date("2025-03-01"), std::nullopt);
}

TEST(UpdateManifest, NamesPlatformsAndComparesVersionsExactly) {
  EXPECT_EQ(update_target(Os::Linux, Arch::X86_64), "linux-x86_64");
  EXPECT_EQ(update_target(Os::Windows, Arch::X86_64), "windows-x86_64");
  // The manifest key for macOS starts with "darwin", unlike the enumerator.
  EXPECT_EQ(update_target(Os::Macos, Arch::Aarch64), "darwin-aarch64");

  // parse_release_version drops repeated leading v's, so "vv1.2.3" equals 1.2.3.
  EXPECT_TRUE(same_release_version(*parse_release_version("vv1.2.3"), *parse_semver("1.2.3")));
  // Precedence ignores the build part; the signed version must not.
  EXPECT_FALSE(same_release_version(*parse_semver("1.2.3+a"), *parse_semver("1.2.3+b")));
  EXPECT_FALSE(same_release_version(*parse_semver("1.2.3-rc.1"), *parse_semver("1.2.3")));
}

}  // namespace
}  // namespace veltro::shell
