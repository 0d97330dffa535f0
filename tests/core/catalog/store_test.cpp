/*
 * Checks how a catalog is chosen at startup from a signed built-in text and signed cache files,
 * how its status is written as JSON, and how a store swaps catalogs while readers hold old ones.
 * The OpenCatalog fixture owns a temporary directory, a fresh key pair and the built-in text. A
 * test puts cache files into the directory, calls open() and compares the source, the highest
 * sequence and the logged warnings. CatalogStoreTest builds on the same fixture and moves such an
 * opening into a store. WarningCapture replaces the process-wide default logger, so it must exist
 * before open() runs or the lines are missed.
 */
#include "catalog/store.hpp"

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "../temp_dir.hpp"
#include "core/verify/minisign_fixtures.hpp"

namespace veltro {
namespace {

// Smallest document used here: all lists are empty and only the sequence varies. The expiry in
// 2099 keeps an expiry warning out of the captured log lines.
std::string catalog_doc(std::uint64_t sequence) {
  return "{\"schemaVersion\":1,\"sequence\":" + std::to_string(sequence) +
         ",\"generatedAt\":\"2020-01-01T00:00:00Z\",\"expiresAt\":\"2099-01-01T00:00:00Z\","
         "\"minAppVersion\":\"0.1.0\",\"programs\":[],\"links\":[],\"printProfiles\":[]}\n";
}

// Binary mode writes the bytes exactly as they were signed; a newline translation would break the
// signature. The temporary stream closes at the end of the statement, so the file is complete on
// return.
void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Warning lines of the default logger while the test runs.
class WarningCapture {
 public:
  // The ring keeps the last 32 lines. The old default logger is stored in the initializer list,
  // before the body replaces it.
  WarningCapture()
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32)), previous_(spdlog::default_logger()) {
    // Puts the level name in front of the message, which is what warnings() filters on.
    sink_->set_pattern("%l %v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("catalog-store-test", sink_));
  }
  // Restores the former logger even when a failed ASSERT leaves the test early.
  ~WarningCapture() { spdlog::set_default_logger(previous_); }

  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (auto line : sink_->last_formatted()) {
      // rfind with position 0 matches only at the start, so a message that merely contains the
      // word is not taken for a warning.
      if (line.rfind("warning ", 0) != 0) continue;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      // Drops the 8 characters of the level prefix: "warning abc" becomes "abc".
      out.push_back(line.substr(8));
    }
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

// The case tables are written around this value: 4 is older, 5 is equal and 6 is newer.
constexpr std::uint64_t kBuiltinSequence = 5;

class OpenCatalog : public ::testing::Test {
 protected:
  // Reads the key back from its text form, so the trusted keys take the same route as keys given
  // as text. key_ is declared before keys_ and is ready by then.
  OpenCatalog() {
    const std::string texts[] = {key_.public_key_text()};
    keys_ = *parse_minisign_public_key(std::span<const std::string>(texts));
  }

  std::filesystem::path dir() const { return tmp_.path() / "data" / "catalog"; }

  // Signs the same text that it writes, so the pair is valid and only the sequence rule can turn
  // it down.
  void write_cache(std::uint64_t sequence) const {
    const std::string text = catalog_doc(sequence);
    write_bytes(dir() / "catalog.json", text);
    write_bytes(dir() / "catalog.json.minisig", key_.sign(text));
  }

  // Signs the built-in text on each call. The app version equals the document's minAppVersion, so
  // compatibility holds at its lower bound.
  tl::expected<CatalogOpening, CatalogError> open(std::uint64_t persisted_highest) const {
    return open_catalog(dir(), keys_, policy_, *parse_semver("0.1.0"), persisted_highest, builtin_,
                        key_.sign(builtin_));
  }

  test::TempDir tmp_;
  test::MinisignKeyPair key_ = test::MinisignKeyPair::generate();
  std::vector<TrustedKey> keys_;
  DownloadPolicy policy_ = builtin_download_policy();
  std::string builtin_ = catalog_doc(kBuiltinSequence);
};

// Spells out the warning for a cache that is newer than the built-in catalog but below the highest
// sequence.
std::string below_highest(std::uint64_t cached, std::uint64_t highest) {
  return "zwischengespeicherter Katalog (Sequenz " + std::to_string(cached) +
         ") liegt unter der höchsten gesehenen (" + std::to_string(highest) + ") und wird ignoriert";
}

// The cache wins only when it is newer than the built-in catalog and not
// older than the highest sequence this installation has accepted.
TEST_F(OpenCatalog, SequenceRuleChoosesBetweenBuiltinAndCache) {
  // The expected highest is the larger of the persisted value and the chosen catalog's sequence:
  // persisted 6 with cache 8 gives 8, persisted 9 with built-in 5 stays 9.
  struct Case {
    const char* name;
    std::optional<std::uint64_t> cached;  // none: no cache files
    std::uint64_t persisted_highest;
    CatalogSource chosen;
    std::uint64_t highest;
    std::vector<std::string> warnings;
  };
  // A warning is due only if the cache beats the built-in 5 and then fails against the highest. 6
  // with highest 7 warns; 3 with highest 9 already loses to the built-in and stays silent.
  const std::vector<Case> cases = {
      {"no cache", std::nullopt, 0, CatalogSource::Embedded, 5, {}},
      {"no cache, highest above the built-in", std::nullopt, 9, CatalogSource::Embedded, 9, {}},
      {"cache equal to the built-in", 5, 0, CatalogSource::Embedded, 5, {}},
      {"cache older than the built-in", 4, 0, CatalogSource::Embedded, 5, {}},
      {"cache older than the built-in, highest above both", 3, 9, CatalogSource::Embedded, 9, {}},
      {"newer cache, nothing seen yet", 6, 0, CatalogSource::Cache, 6, {}},
      {"newer cache exactly at the highest", 6, 6, CatalogSource::Cache, 6, {}},
      {"newer cache above the highest", 8, 6, CatalogSource::Cache, 8, {}},
      {"newer cache below the highest", 6, 7, CatalogSource::Embedded, 7, {below_highest(6, 7)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the files of the case before must go first.
    std::filesystem::remove_all(dir());
    if (c.cached) write_cache(*c.cached);
    // A new capture for each case starts with an empty buffer.
    WarningCapture log;
    auto opening = open(c.persisted_highest);
    ASSERT_TRUE(opening) << catalog_error_text(opening.error());
    EXPECT_EQ(opening->current->source, c.chosen);
    // The cached value is read only for rows that expect the cache, and those rows all set it.
    EXPECT_EQ(opening->current->catalog->sequence,
              c.chosen == CatalogSource::Cache ? *c.cached : kBuiltinSequence);
    EXPECT_EQ(opening->highest_sequence, c.highest);
    EXPECT_EQ(log.warnings(), c.warnings);
    EXPECT_EQ(opening->dir, dir());
  }
}

// A cache that cannot be read is the same as none; one that can be read but
// is refused says so in the log. Either way the built-in catalog is used and
// the files stay where they are.
TEST_F(OpenCatalog, UnusableCacheFallsBackToTheBuiltinCatalog) {
  // Sequence 9 is above the built-in 5, so the sequence rule would pick this cache; only its files
  // or signature can rule it out.
  const std::string newer = catalog_doc(9);
  // A key with its own id that is not in keys_. The id bytes are shown low byte first, so the
  // leading 1 ends up as the last digit in the expected warning.
  const test::MinisignKeyPair stranger = test::MinisignKeyPair::generate({1, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::string> signature;
    std::vector<std::string> warnings;
  };
  // The first three rows fail while the pair is being read and stay silent; the byte 0xff never
  // occurs in UTF-8. The last two are readable and fail on the signature, the very last through
  // one added blank that leaves the JSON valid.
  const std::vector<Case> cases = {
      {"catalog without signature file", newer, std::nullopt, {}},
      {"signature without catalog", std::nullopt, key_.sign(newer), {}},
      {"signature that is not UTF-8", newer, key_.sign(newer) + "\xff", {}},
      {"signed by an untrusted key",
       newer,
       stranger.sign(newer),
       {"zwischengespeicherter Katalog ungültig und ignoriert: unbekannter Schlüssel: 0000000000000001"}},
      {"changed after signing",
       newer + " ",
       key_.sign(newer),
       {"zwischengespeicherter Katalog ungültig und ignoriert: Katalogsignatur ungültig: Signatur ungültig: "
        "The signature verification failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    if (c.text) write_bytes(dir() / "catalog.json", *c.text);
    if (c.signature) write_bytes(dir() / "catalog.json.minisig", *c.signature);
    WarningCapture log;
    auto opening = open(0);
    ASSERT_TRUE(opening) << catalog_error_text(opening.error());
    EXPECT_EQ(opening->current->source, CatalogSource::Embedded);
    // A refused cache must not raise the highest sequence to its 9.
    EXPECT_EQ(opening->highest_sequence, kBuiltinSequence);
    EXPECT_EQ(log.warnings(), c.warnings);
    // Opening may neither delete a refused catalog nor create one that was absent.
    EXPECT_EQ(std::filesystem::exists(dir() / "catalog.json"), c.text.has_value());
  }
}

TEST_F(OpenCatalog, RefusedBuiltinCatalogIsTheResult) {
  write_cache(9);  // a good cache does not rescue a broken built-in copy
  // The signature covers the text plus a blank, so it comes from a trusted key but does not fit
  // the text.
  auto opening =
      open_catalog(dir(), keys_, policy_, *parse_semver("0.1.0"), 0, builtin_, key_.sign(builtin_ + " "));
  ASSERT_FALSE(opening);
  EXPECT_EQ(catalog_error_text(opening.error()),
            "Katalogsignatur ungültig: Signatur ungültig: The signature verification failed");

  // Here the signature fits, but the key list is empty, so the key lookup fails and not the
  // verification.
  auto no_keys = open_catalog(dir(), {}, policy_, *parse_semver("0.1.0"), 0, builtin_, key_.sign(builtin_));
  ASSERT_FALSE(no_keys);
  EXPECT_TRUE(std::holds_alternative<CatalogError::UnknownKey>(no_keys.error().v));
}

// The status JSON names every key in its order; nothing is left out.
TEST(CatalogStatusJson, FreshStartAndAfterAFailedRefresh) {
  // Fields left unset must appear as null, and expired as false.
  CatalogStatus status;
  status.schema_version = 1;
  status.sequence = 3;
  status.generated_at = "2026-10-16T12:00:00Z";
  status.expires_at = "2027-04-16T00:00:00Z";
  status.source = CatalogSource::Cache;
  EXPECT_EQ(
      catalog_status_json(status),
      "{\"sourceUrl\":null,\"schemaVersion\":1,\"sequence\":3,\"generatedAt\":\"2026-10-16T12:00:00Z\","
      "\"expiresAt\":\"2027-04-16T00:00:00Z\",\"expired\":false,\"source\":\"cache\",\"lastCheckAt\":null,"
      "\"lastError\":null}");

  status.source_url = "https://veltro.studio/catalog/v1/catalog.json";
  status.source = CatalogSource::Remote;
  status.expired = true;
  status.last_check_at = "2026-12-01T08:00:00Z";
  status.last_error = AppError{AppError::CatalogRollback{7, 6}};
  // The error part is taken from serialize_app_error, so this test fixes where the error stands
  // and not its inner form.
  EXPECT_EQ(
      catalog_status_json(status),
      "{\"sourceUrl\":\"https://veltro.studio/catalog/v1/catalog.json\",\"schemaVersion\":1,\"sequence\":3,"
      "\"generatedAt\":\"2026-10-16T12:00:00Z\",\"expiresAt\":\"2027-04-16T00:00:00Z\",\"expired\":true,"
      "\"source\":\"remote\",\"lastCheckAt\":\"2026-12-01T08:00:00Z\",\"lastError\":" +
          serialize_app_error(*status.last_error) + "}");

  // The value form carries the same members.
  const auto value = catalog_status_to_value(status);
  EXPECT_EQ(value.size(), 9u);
  EXPECT_EQ(value.at("source"), "remote");
  EXPECT_EQ(value.at("lastError"), app_error_to_value(*status.last_error));
}

class CatalogStoreTest : public OpenCatalog {
 protected:
  // Runs the full load with signature and rules. The check is an EXPECT because ASSERT needs a
  // function that returns void.
  std::shared_ptr<const LoadedCatalog> loaded(std::uint64_t sequence, CatalogSource source,
                                              std::optional<std::string> url = std::nullopt) const {
    const std::string text = catalog_doc(sequence);
    auto l =
        load_catalog(text, key_.sign(text), keys_, policy_, *parse_semver("0.1.0"), source, std::move(url));
    EXPECT_TRUE(l);
    return std::make_shared<const LoadedCatalog>(std::move(*l));
  }
};

TEST_F(CatalogStoreTest, SnapshotOfAFreshStoreHasNoRefreshOutcome) {
  // The persisted 2 is below the built-in 5, so the store starts at 5.
  auto opening = open(2);
  ASSERT_TRUE(opening);
  const CatalogStore store(std::move(*opening));
  EXPECT_EQ(store.dir(), dir());
  EXPECT_EQ(store.trusted_keys(), keys_);
  EXPECT_EQ(store.highest_sequence(), kBuiltinSequence);

  const CatalogStatus status = catalog_status_snapshot(store);
  EXPECT_EQ(status.source, CatalogSource::Embedded);
  EXPECT_EQ(status.sequence, kBuiltinSequence);
  EXPECT_FALSE(status.source_url);
  EXPECT_FALSE(status.last_check_at);
  EXPECT_FALSE(status.last_error);
  EXPECT_EQ(catalog_status_json(status).find("\"lastCheckAt\":null,\"lastError\":null}") != std::string::npos,
            true);
}

TEST_F(CatalogStoreTest, ReplacingKeepsOldReadersAliveAndTheHighestSequenceOnlyGrows) {
  auto opening = open(0);
  ASSERT_TRUE(opening);
  CatalogStore store(std::move(*opening));
  // Holds a shared reference across the swap, which is what keeps the old catalog alive for the
  // check further down.
  const auto before = store.current();

  const std::string url = "https://veltro.studio/catalog/v1/catalog.json";
  store.replace_current(loaded(8, CatalogSource::Remote, url));
  // The call returns the highest value after the raise, so the 6 that follows also yields 8.
  EXPECT_EQ(store.raise_highest_sequence(8), 8u);
  EXPECT_EQ(store.raise_highest_sequence(6), 8u);  // never lowered
  EXPECT_EQ(store.highest_sequence(), 8u);
  store.set_refresh_outcome("2026-12-18T10:00:00Z", AppError{AppError::CatalogRollback{8, 6}});

  EXPECT_EQ(before->catalog->sequence, kBuiltinSequence);  // a reader's reference stays valid
  const CatalogStatus status = catalog_status_snapshot(store);
  EXPECT_EQ(status.sequence, 8u);
  EXPECT_EQ(status.source, CatalogSource::Remote);
  EXPECT_EQ(status.source_url, url);
  EXPECT_EQ(status.last_check_at, "2026-12-18T10:00:00Z");
  EXPECT_EQ(status.last_error, (AppError{AppError::CatalogRollback{8, 6}}));
}

// Overlapping raises never lose the largest value.
TEST_F(CatalogStoreTest, ConcurrentRaisesKeepTheMaximum) {
  auto opening = open(0);
  ASSERT_TRUE(opening);
  CatalogStore store(std::move(*opening));
  std::vector<std::thread> threads;
  // Thread t raises from t * 1000 to t * 1000 + 999, so the largest value is 3 * 1000 + 999 =
  // 3999. Threads with smaller values run beside it and would overwrite it if reading and writing
  // were not one step.
  for (std::uint64_t t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it; store may be a reference since all
    // threads are joined before it goes away.
    threads.emplace_back([&store, t] {
      for (std::uint64_t i = 0; i < 1000; ++i) store.raise_highest_sequence(t * 1000 + i);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(store.highest_sequence(), 3999u);
}

}  // namespace
}  // namespace veltro
