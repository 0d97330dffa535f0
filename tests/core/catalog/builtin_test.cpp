/*
 * Checks the catalog that is compiled into the program, with its real signature, keys and download
 * policy rather than made-up ones. The fixture parses the built-in keys and runs the normal load
 * for a chosen program version; the tests then look at the resulting catalog, its list contents,
 * its artifacts and the raw text. Some expectations repeat catalog content literally, so a change
 * to the embedded catalog has to be matched here.
 */
#include "catalog/builtin.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "catalog/load.hpp"
#include "download/policy.hpp"
#include "util/semver.hpp"
#include "util/text.hpp"

namespace veltro {
namespace {

class BuiltinCatalog : public ::testing::Test {
 protected:
  // A parse failure is recorded with its text and yields an empty list, so the calling test goes
  // on without dereferencing an error.
  static std::vector<TrustedKey> keys() {
    auto keys = builtin_catalog_keys();
    EXPECT_TRUE(keys) << catalog_error_text(keys.error());
    return keys ? *keys : std::vector<TrustedKey>{};
  }
  // The version must be valid semver, since the parse result is dereferenced unchecked. The
  // default is the version of the program being built.
  static tl::expected<LoadedCatalog, CatalogError> load(std::string_view version = VELTRO_VERSION) {
    return load_catalog(builtin_catalog_text(), builtin_catalog_signature(), keys(),
                        builtin_download_policy(), *parse_semver(version), CatalogSource::Embedded);
  }
};

TEST_F(BuiltinCatalog, OneTrustedKeyOfTheMinisignForm) {
  const auto texts = builtin_catalog_key_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("untrusted comment:", 0), 0u);
  EXPECT_EQ(texts[0].back(), '\n');
  const auto parsed = keys();
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].key_id.size(), 16u);
}

TEST_F(BuiltinCatalog, LoadsAndValidatesForTheProgramsOwnVersion) {
  auto loaded = load();
  ASSERT_TRUE(loaded) << catalog_error_text(loaded.error());
  EXPECT_EQ(loaded->source, CatalogSource::Embedded);
  EXPECT_FALSE(loaded->source_url);
  // Its only possible warning is its own expiry.
  for (const auto& w : loaded->warnings) EXPECT_EQ(w, loaded->catalog->expires_at);

  // A reference into the loaded result, so `loaded` has to stay alive as long as `c` is used.
  const Catalog& c = *loaded->catalog;
  EXPECT_EQ(c.schema_version, 1u);
  EXPECT_EQ(c.sequence, 1u);
  EXPECT_EQ(c.min_app_version, "0.1.0");
  EXPECT_TRUE(c.models.empty());
}

// The lowest program version the catalog admits is its minAppVersion; a
// program older than that is refused as too old, not as broken.
TEST_F(BuiltinCatalog, AcceptsItsMinimumVersionAndRefusesOlderPrograms) {
  EXPECT_TRUE(load("0.1.0"));
  auto old = load("0.0.9");
  ASSERT_FALSE(old);
  EXPECT_TRUE(std::holds_alternative<CatalogError::Incompatible>(old.error().v))
      << catalog_error_text(old.error());
}

TEST_F(BuiltinCatalog, ListsTheFourProgramsTheLinkAndTenPrintProfiles) {
  auto loaded = load();
  ASSERT_TRUE(loaded) << catalog_error_text(loaded.error());
  const Catalog& c = *loaded->catalog;

  // Collected into a list because the order of the programs is checked too, not just their
  // presence.
  std::vector<std::string> ids;
  for (const auto& p : c.programs) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"blender", "krita", "inkscape", "kdenlive"}));
  for (const auto& p : c.programs) {
    EXPECT_TRUE(p.release_notes_url) << p.id;
    // Stops the test before the next line dereferences an absent setup.
    ASSERT_TRUE(p.setup) << p.id;
    EXPECT_EQ(p.setup->pack_id, p.id);
    EXPECT_FALSE(p.releases.empty()) << p.id;
  }

  ASSERT_EQ(c.links.size(), 1u);
  EXPECT_EQ(c.links[0].id, "affinity");
  EXPECT_EQ(c.links[0].name, "Affinity");

  ASSERT_EQ(c.print_profiles.size(), 10u);
  EXPECT_EQ(c.print_profiles.front().id, "shirtigo-tee-front");
}

// Every artifact is fully described and comes from a host the download
// policy lets through (validation has already checked the hosts); the file
// name is the last segment of its address.
TEST_F(BuiltinCatalog, ArtifactsNameTheirFileInTheirAddress) {
  auto loaded = load();
  ASSERT_TRUE(loaded) << catalog_error_text(loaded.error());
  std::size_t artifacts = 0;
  for (const auto& p : loaded->catalog->programs) {
    for (const auto& r : p.releases) {
      for (const auto& a : r.artifacts) {
        ++artifacts;
        // Takes what follows the last slash: an address ending in "/a/b.zip" gives "b.zip".
        // Without a slash, rfind gives npos, the sum wraps to 0 and the whole address is compared.
        EXPECT_EQ(a.url.substr(a.url.rfind('/') + 1), a.file_name) << a.url;
        EXPECT_GT(a.size, 0u) << a.url;
        // A SHA-256 digest is 32 bytes, hence 64 hex digits.
        EXPECT_EQ(a.sha256.size(), 64u) << a.url;
      }
    }
  }
  // Without this, a catalog with no artifacts would pass because the loops never ran.
  EXPECT_GT(artifacts, 0u);
}

TEST_F(BuiltinCatalog, TextIsUtf8WithLineFeedsAndAFinalLineFeed) {
  const std::string_view text = builtin_catalog_text();
  // front() and back() below are undefined on an empty view, so the test must stop here.
  ASSERT_FALSE(text.empty());
  // The lossy conversion replaces invalid sequences, so unchanged text means there were none.
  EXPECT_EQ(lossy_utf8(text), text);
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string_view::npos);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace veltro
