/*
 * Checks how a signed catalog is loaded: the order of its checks, the errors they give, and what
 * the result keeps. The tests build small catalog texts, sign them with a key pair generated for
 * the fixture and pass them through load(), which supplies the matching trusted key, the policy
 * and program version 0.1.0. Because a signature covers the exact bytes, a text has to be complete
 * before it is signed. The errors are compared as full display texts or as error values.
 */
#include "catalog/load.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/verify/minisign_fixtures.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

// The smallest document every rule accepts; `tail` goes after the object.
std::string catalog_doc(std::uint64_t sequence = 1, std::string_view expires_at = "2099-01-01T00:00:00Z",
                        std::uint32_t schema_version = 1) {
  return "{\n  \"schemaVersion\": " + std::to_string(schema_version) +
         ",\n  \"sequence\": " + std::to_string(sequence) +
         ",\n  \"generatedAt\": \"2020-01-01T00:00:00Z\",\n  \"expiresAt\": \"" + std::string(expires_at) +
         "\",\n  \"minAppVersion\": \"0.1.0\",\n  \"programs\": [],\n  \"links\": [],\n  \"printProfiles\": "
         "[]\n}\n";
}

// The document padded with trailing line feeds to exactly `size` bytes.
std::string padded_doc(std::size_t size) {
  // The size must not be below the length of the document, or resize would cut it off. Line feeds
  // are whitespace in JSON, so the padded text stays a valid catalog.
  std::string text = catalog_doc();
  text.resize(size, '\n');
  return text;
}

// GoogleTest builds a new fixture object for each test, so no test sees the key pair of another.
class LoadCatalog : public ::testing::Test {
 protected:
  // key_ is declared with an initialiser and so exists before this body runs. If its public text
  // fails to parse, keys_ stays empty and the failure is recorded.
  LoadCatalog() {
    const std::string texts[] = {key_.public_key_text()};
    auto parsed = parse_minisign_public_key(std::span<const std::string>(texts));
    EXPECT_TRUE(parsed) << parsed.error();
    if (parsed) keys_ = std::move(*parsed);
  }

  tl::expected<LoadedCatalog, CatalogError> load(std::string_view text, std::string_view signature,
                                                 CatalogSource source = CatalogSource::Embedded,
                                                 std::optional<std::string> url = std::nullopt) const {
    return load_catalog(text, signature, keys_, policy_, version_, source, std::move(url));
  }

  test::MinisignKeyPair key_ = test::MinisignKeyPair::generate();
  std::vector<TrustedKey> keys_;
  DownloadPolicy policy_ = builtin_download_policy();
  SemVer version_ = *parse_semver("0.1.0");
};

TEST_F(LoadCatalog, ValidSignedCatalogLoads) {
  // Sequence 7 differs from the default 1, so the check below proves that the value came from this
  // text.
  const std::string text = catalog_doc(7);
  auto loaded = load(text, key_.sign(text));
  ASSERT_TRUE(loaded) << catalog_error_text(loaded.error());
  EXPECT_EQ(loaded->catalog->sequence, 7u);
  EXPECT_TRUE(loaded->warnings.empty());
  EXPECT_FALSE(loaded->expired());
  EXPECT_EQ(loaded->source, CatalogSource::Embedded);
  EXPECT_FALSE(loaded->source_url);
}

// Each step refuses before the next one looks at the text: the size before
// the signature, the signature before the reader, the reader before the rules.
TEST_F(LoadCatalog, StepsRunInOrderAndTheFirstFailureIsTheAnswer) {
  const std::string good = catalog_doc();
  // One byte over the bound, and otherwise a valid document.
  const std::string oversized = padded_doc(kCatalogMaxBytes + 1);
  const test::MinisignKeyPair stranger = test::MinisignKeyPair::generate();
  std::string tampered = good;
  // Swaps the final line feed for a space. The text is still valid JSON of the same length, so
  // nothing but the signature can refuse it.
  tampered.back() = ' ';  // even a line end counts
  const std::string not_json = "catalog, but no JSON\n";
  const std::string trailing = good + "x";
  const std::string sequence_zero = catalog_doc(0);
  // Breaks several rules at once: sequence 0, an unreadable expiry and schema 2. The expected
  // answer names the schema, so that check has to come before the others; a newer catalog may
  // follow rules this program doesn't know.
  const std::string newer_schema = catalog_doc(0, "not a time", 2);

  struct Case {
    const char* name;
    std::string text;
    std::string signature;
    std::string display;  // the full display text of the error
  };
  // Neighbouring cases fix the order by combining faults. An oversized text gives the size error
  // with a good signature and with none; text that is not JSON gives the signature error when
  // unsigned and the reader's error once it is signed.
  const std::vector<Case> cases = {
      {"oversized, well signed", oversized, key_.sign(oversized),
       "Katalog nicht lesbar: Katalog größer als erlaubt"},
      {"oversized, no signature at all", oversized, "", "Katalog nicht lesbar: Katalog größer als erlaubt"},
      {"unreadable signature text", not_json, "",
       "Katalogsignatur ungültig: Signatur ungültig: Invalid encoding in minisign data"},
      {"key not trusted", good, stranger.sign(good), "unbekannter Schlüssel: " + stranger.key_id_text()},
      {"changed after signing", tampered, key_.sign(good),
       "Katalogsignatur ungültig: Signatur ungültig: The signature verification failed"},
      {"legacy form", good, test::make_signature_parts(key_, good, /*prehashed=*/false).text(),
       "Katalogsignatur ungültig: Signatur ungültig: Unexpected signature algorithm"},
      {"signed but not JSON", not_json, key_.sign(not_json),
       "Katalog nicht lesbar: expected value at line 1 column 1"},
      {"signed JSON with trailing text", trailing, key_.sign(trailing),
       "Katalog nicht lesbar: trailing characters at line 11 column 1"},
      {"signed but breaks a rule", sequence_zero, key_.sign(sequence_zero),
       "Katalog verletzt das Schema bei sequence: muss mindestens 1 sein"},
      {"signed but for a newer schema", newer_schema, key_.sign(newer_schema),
       "Katalog braucht eine neuere App (Schema 2, mindestens 0.1.0)"},
  };
  for (const auto& c : cases) {
    auto loaded = load(c.text, c.signature);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(catalog_error_text(loaded.error()), c.display) << c.name;
  }
}

TEST_F(LoadCatalog, UntrustedKeyIsUnknownKeyWithItsId) {
  const std::string text = catalog_doc();
  // The key id is given as bytes from lowest to highest and shown in reverse: 1, 2 … 7, 0x0a reads
  // 0A07060504030201.
  const test::MinisignKeyPair stranger = test::MinisignKeyPair::generate({1, 2, 3, 4, 5, 6, 7, 0x0a});
  auto loaded = load(text, stranger.sign(text));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), (CatalogError{CatalogError::UnknownKey{"0A07060504030201"}}));
}

TEST_F(LoadCatalog, SizeBoundIsInclusive) {
  const std::string exact = padded_doc(kCatalogMaxBytes);
  // Pins the bound itself at 2 * 1024 * 1024 bytes, so that changing the constant fails here.
  ASSERT_EQ(exact.size(), 2'097'152u);
  auto loaded = load(exact, key_.sign(exact));
  EXPECT_TRUE(loaded) << catalog_error_text(loaded.error());
}

TEST_F(LoadCatalog, ExpiredCatalogLoadsWithItsExpiryAsTheOnlyWarning) {
  // This is 22:00 UTC on 29 June 2021, long past. The warning must repeat the text as written,
  // offset included, rather than a converted time.
  const std::string text = catalog_doc(1, "2021-06-30T00:00:00+02:00");
  auto loaded = load(text, key_.sign(text));
  ASSERT_TRUE(loaded) << catalog_error_text(loaded.error());
  EXPECT_EQ(loaded->warnings, std::vector<std::string>{"2021-06-30T00:00:00+02:00"});
  EXPECT_TRUE(loaded->expired());
}

TEST_F(LoadCatalog, DigestCoversTheRawBytes) {
  const std::string text = catalog_doc();
  const std::string signature = key_.sign(text);
  auto first = load(text, signature);
  // The same bytes from another source must give the same digest.
  auto second = load(text, signature, CatalogSource::Cache);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->raw_sha256, second->raw_sha256);
  // Hashing the text directly, final line feed included, shows that the digest is not taken from a
  // parsed or reformatted form.
  EXPECT_EQ(to_hex(first->raw_sha256), sha256_hex(text));
}

TEST_F(LoadCatalog, SourceAndAddressAreKeptAsGiven) {
  const std::string text = catalog_doc();
  const std::string signature = key_.sign(text);
  const std::string url = "https://veltro.studio/catalog/v1/catalog.json";
  auto remote = load(text, signature, CatalogSource::Remote, url);
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->source, CatalogSource::Remote);
  EXPECT_EQ(remote->source_url, url);

  // With no address passed, the result must hold none instead of one made up from the source.
  auto cached = load(text, signature, CatalogSource::Cache);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->source, CatalogSource::Cache);
  EXPECT_FALSE(cached->source_url);
}

// These spellings are compared literally, in lower case.
TEST(CatalogSourceName, SpellsTheStatusValues) {
  EXPECT_EQ(catalog_source_name(CatalogSource::Remote), "remote");
  EXPECT_EQ(catalog_source_name(CatalogSource::Cache), "cache");
  EXPECT_EQ(catalog_source_name(CatalogSource::Embedded), "embedded");
}

}  // namespace
}  // namespace veltro
