/*
 * Runs the catalog refresh against an in-memory table of fetch answers, with catalogs signed by a
 * freshly generated key and a cache in a temporary folder. One fixture opens a bare store and
 * calls the refresh on it directly, checking the result, the fetches made, the cache pair and the
 * recorded status. The other opens a whole App on temporary folders and checks what the refresh
 * adds there: events, saved state and behaviour after a restart. In both, the store or App must be
 * open before the refresh is called, and the answers must be in the table before the fetch that
 * needs them.
 */
#include "catalog/refresh.hpp"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "../temp_dir.hpp"
#include "app/app.hpp"
#include "app/catalog_ops.hpp"
#include "catalog/builtin.hpp"
#include "core/verify/minisign_fixtures.hpp"
#include "error/convert.hpp"
#include "events/events.hpp"
#include "state/state.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

// Held as std::string so that ".minisig" can be appended and the result used as a key of the
// answer table.
const std::string kPrimary{config::kCatalogPrimaryUrl};
const std::string kMirror{config::kCatalogMirrorUrl};

// Builds the smallest catalog these tests need: empty lists and a validity that runs to 2099, so
// only the sequence and the minimum app version vary. The trailing newline belongs to the signed
// bytes, so a signature must be made over the returned string as it is. `min_app` is pasted in
// without JSON escaping.
std::string catalog_doc(std::uint64_t sequence, std::string_view min_app = "0.1.0") {
  return "{\"schemaVersion\":1,\"sequence\":" + std::to_string(sequence) +
         ",\"generatedAt\":\"2020-01-01T00:00:00Z\",\"expiresAt\":\"2099-01-01T00:00:00Z\","
         "\"minAppVersion\":\"" +
         std::string(min_app) + "\",\"programs\":[],\"links\":[],\"printProfiles\":[]}\n";
}

// A file that cannot be read gives nullopt, which lets one comparison check both the content and
// the absence of a cache file.
std::optional<std::string> file_text(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  return *text;
}

// Log lines of the default logger at one level while the test runs.
class LogCapture {
 public:
  // Replaces the process-wide default logger until the destructor puts the previous one back, so
  // anything logged through it in that time lands in the ring buffer. The buffer holds 64
  // messages; beyond that the oldest are dropped.
  LogCapture()
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)), previous_(spdlog::default_logger()) {
    // Level, one space, then the message: `lines` picks its level by exactly this prefix, so the
    // pattern and the prefix there must change together.
    sink_->set_pattern("%l %v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("catalog-refresh-test", sink_));
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }

  std::vector<std::string> lines(std::string_view level) const {
    const std::string prefix = std::string(level) + " ";
    std::vector<std::string> out;
    for (auto line : sink_->last_formatted()) {
      // `rfind` with position 0 is a starts-with test. The line break that the formatter appends
      // is stripped next, so callers compare the bare message.
      if (line.rfind(prefix, 0) != 0) continue;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      out.push_back(line.substr(prefix.size()));
    }
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

// Answers fetches from a table of bodies by URL text; an address it does not
// know is a 404. Bodies above the caller's limit are refused the way the
// download client refuses them. Records every call.
class FakeSources {
 public:
  using Answer = tl::expected<std::string, DownloadError>;

  // A second answer for the same address replaces the first.
  void serve(const std::string& url, Answer answer) { answers_[url] = std::move(answer); }
  // Drops the recorded calls along with the answers, so the call counts of a table-driven case
  // start at zero.
  void clear() {
    answers_.clear();
    calls_.clear();
  }

  // A catalog of this sequence at `url`, signed by `key`.
  void serve_catalog(const std::string& url, const std::string& text, const test::MinisignKeyPair& key) {
    serve(url, text);
    serve(url + ".minisig", key.sign(text));
  }

  // The returned function keeps a pointer to this object and reads the table at call time: answers
  // served later are still seen, and the object must outlive the function. The mutex covers only
  // the call list, so the table must not be changed while another thread may be fetching.
  CatalogFetch fetch() {
    return [this](const Url& url, std::uint64_t limit, const CancellationToken&) -> Answer {
      const std::string text = url.text();
      {
        // Recorded before the lookup, so calls that end in a 404 or a refused size count as well.
        const std::lock_guard lock(mutex_);
        calls_.emplace_back(text, limit);
      }
      const auto it = answers_.find(text);
      if (it == answers_.end()) return tl::unexpected(DownloadError{DownloadError::Http{url.host, 404}});
      // The first test skips answers that are errors, which have no size. A body of exactly
      // `limit` bytes passes; with a limit of 16384, one of 16385 bytes becomes TooLarge{16384}.
      if (it->second && it->second->size() > limit) {
        return tl::unexpected(DownloadError{DownloadError::TooLarge{limit}});
      }
      return it->second;
    };
  }

  // Returns a copy made under the lock, so the caller can examine it while fetches go on.
  std::vector<std::pair<std::string, std::uint64_t>> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::map<std::string, Answer> answers_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::uint64_t>> calls_;
};

// Everything but the host is fixed, so two of these errors can differ by host alone.
DownloadError network_error(std::string host) {
  return DownloadError{DownloadError::Network{std::move(host), "connection refused", true}};
}

// Leaves room on both sides: with nothing higher persisted, an offer of 3 or 4 is a rollback and
// one of 6 or 8 is newer.
constexpr std::uint64_t kBuiltinSequence = 5;

// `store_` is declared last and therefore destroyed first, while the temporary folder still
// exists.
class CatalogRefresh : public ::testing::Test {
 protected:
  CatalogRefresh() {
    const std::string texts[] = {key_.public_key_text()};
    keys_ = *parse_minisign_public_key(std::span<const std::string>(texts));
  }

  std::filesystem::path dir() const { return tmp_.path() / "catalog"; }

  // Opens a store whose built-in catalog has sequence 5 and is signed by the fixture's key, so one
  // key list covers both the built-in and the fetched catalogs. `persisted_highest` plays the part
  // of a sequence remembered from an earlier run. Each call replaces `store_`, which leaves
  // references from an earlier call dangling.
  CatalogStore& open_store(std::uint64_t persisted_highest = 0) {
    const std::string builtin = catalog_doc(kBuiltinSequence);
    auto opening = open_catalog(dir(), keys_, policy_, *parse_semver("0.1.0"), persisted_highest, builtin,
                                key_.sign(builtin));
    EXPECT_TRUE(opening) << catalog_error_text(opening.error());
    store_ = std::make_unique<CatalogStore>(std::move(*opening));
    return *store_;
  }

  // Needs `open_store` to have run first, since it dereferences `store_`. The source list is left
  // at its default, which the tests expect to be the primary address followed by the mirror.
  tl::expected<bool, CatalogError> refresh(const CancellationToken& cancel = {}) {
    return refresh_from_sources(*store_, sources_.fetch(), policy_, cancel);
  }

  test::TempDir tmp_;
  test::MinisignKeyPair key_ = test::MinisignKeyPair::generate();
  std::vector<TrustedKey> keys_;
  DownloadPolicy policy_ = builtin_download_policy();
  FakeSources sources_;
  std::unique_ptr<CatalogStore> store_;
};

// The offered sequence against the active one and the highest one seen: a
// newer catalog is written to the cache and swapped in, an equal one changes
// nothing, an older one is a rollback.
TEST_F(CatalogRefresh, OfferedSequenceDecidesTheOutcome) {
  struct Case {
    const char* name;
    std::uint64_t persisted_highest;
    std::uint64_t offered;
    std::optional<bool> changed;        // none: the refresh fails
    std::optional<CatalogError> error;  // the kept error
    std::uint64_t active_after, highest_after;
  };
  // The first number is the highest sequence seen, the second the one offered. The first is not
  // always the active one: with 7 persisted and 5 active, an offer of 6 gives {7, 6}.
  const CatalogError::Rollback below_builtin{5, 4};
  // Two separate comparisons show here. With 7 persisted and 5 active, an offer of 7 is not below
  // 7 and is above 5, so it is swapped in. An offer of 5 equals the active one but is below 7, and
  // the rollback wins over "unchanged".
  const std::vector<Case> cases = {
      {"newer than the active catalog", 0, 6, true, std::nullopt, 6, 6},
      {"equal to the active catalog", 0, 5, false, std::nullopt, 5, 5},
      {"older than the active catalog", 0, 4, std::nullopt, CatalogError{below_builtin}, 5, 5},
      {"equal to the highest seen, above the active one", 7, 7, true, std::nullopt, 7, 7},
      {"one below the highest seen", 7, 6, std::nullopt, CatalogError{CatalogError::Rollback{7, 6}}, 5, 7},
      {"equal to the active one, below the highest seen", 7, 5, std::nullopt,
       CatalogError{CatalogError::Rollback{7, 5}}, 5, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the next store would start from the pair cached by the case before. The first
    // case caches sequence 6, so the second case's offer of 5 would be a rollback instead of an
    // equal one.
    std::filesystem::remove_all(dir());
    sources_.clear();
    const std::string text = catalog_doc(c.offered);
    const std::string signature = key_.sign(text);
    // Served by hand rather than through `serve_catalog`, because the signature text is needed
    // again below to compare it with the cached file.
    sources_.serve(kPrimary, text);
    sources_.serve(kPrimary + ".minisig", signature);
    // The mirror offers the same catalog, so a rollback repeats there: two fetches per source make
    // the four calls expected on failure.
    sources_.serve_catalog(kMirror, text, key_);
    CatalogStore& store = open_store(c.persisted_highest);

    const auto outcome = refresh();
    if (c.changed) {
      ASSERT_TRUE(outcome) << catalog_error_text(outcome.error());
      EXPECT_EQ(*outcome, *c.changed);
      // The first usable source ends the refresh.
      EXPECT_EQ(sources_.calls().size(), 2u);
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), *c.error);
      // A rollback from the first source still lets the second one be tried.
      EXPECT_EQ(sources_.calls().size(), 4u);
    }
    EXPECT_EQ(store.current()->catalog->sequence, c.active_after);
    EXPECT_EQ(store.highest_sequence(), c.highest_after);

    // False both for a failed refresh and for an equal sequence; in either case the embedded
    // catalog stays active and no cache file appears.
    const bool swapped = c.changed.value_or(false);
    EXPECT_EQ(store.current()->source, swapped ? CatalogSource::Remote : CatalogSource::Embedded);
    // The cache pair holds exactly the fetched bytes, and only after a swap.
    EXPECT_EQ(file_text(dir() / "catalog.json"), swapped ? std::optional(text) : std::nullopt);
    EXPECT_EQ(file_text(dir() / "catalog.json.minisig"), swapped ? std::optional(signature) : std::nullopt);

    const CatalogStatus status = catalog_status_snapshot(store);
    // The check time is set whatever the outcome, so it tells that a refresh ran, not that it
    // succeeded.
    EXPECT_TRUE(status.last_check_at);
    EXPECT_EQ(status.source_url, swapped ? std::optional(kPrimary) : std::nullopt);
    if (c.error) {
      EXPECT_EQ(status.last_error, app_error_from_catalog(*c.error));
    } else {
      EXPECT_FALSE(status.last_error);
    }
  }
}

// When every source fails, the error with the highest rank is kept; among
// equal ranks the first one. A cancelled fetch stops the refresh.
TEST_F(CatalogRefresh, KeptErrorOfAllFailedSources) {
  // This key is not in `keys_`, so what it signs ends as UnknownKey and not as a signature that
  // fails to verify.
  const test::MinisignKeyPair stranger = test::MinisignKeyPair::generate({1, 0, 0, 0, 0, 0, 0, 0});
  const std::string good = catalog_doc(8);
  using Serve = std::function<void(FakeSources&, const std::string& url)>;
  // Only the catalog address gets an entry. The refresh does not ask for a signature once the
  // catalog itself has failed, so this source costs one fetch.
  const Serve network = [](FakeSources& s, const std::string& url) {
    s.serve(url, tl::unexpected(network_error(parse_url(url)->host)));
  };
  // The signature comes from a trusted key but covers one extra space, so the key is found and the
  // check against the bytes fails.
  const Serve bad_signature = [&](FakeSources& s, const std::string& url) {
    s.serve(url, good);
    s.serve(url + ".minisig", key_.sign(good + " "));
  };
  const Serve unknown_key = [&](FakeSources& s, const std::string& url) {
    s.serve_catalog(url, good, stranger);
  };
  // Correctly signed, but 3 is below the built-in 5, which gives Rollback{5, 3}.
  const Serve rollback = [&](FakeSources& s, const std::string& url) {
    s.serve_catalog(url, catalog_doc(3), key_);
  };
  // Sequence 9 is above the built-in one, so the minimum version 99.0.0 against the store's 0.1.0
  // is the only reason to refuse it.
  const Serve incompatible = [&](FakeSources& s, const std::string& url) {
    s.serve_catalog(url, catalog_doc(9, "99.0.0"), key_);
  };
  // The bytes 0xff and 0xfe never occur in UTF-8, so the otherwise good signature is refused as
  // text.
  const Serve not_text = [&](FakeSources& s, const std::string& url) {
    s.serve(url, good);
    s.serve(url + ".minisig", key_.sign(good) + "\xff\xfe");
  };
  // One byte over the limit: 16384 bytes would still be handed on and fail later for another
  // reason.
  const Serve signature_too_large = [&](FakeSources& s, const std::string& url) {
    s.serve(url, good);
    s.serve(url + ".minisig", std::string(16 * 1024 + 1, 'x'));
  };
  const Serve catalog_too_large = [](FakeSources& s, const std::string& url) {
    s.serve(url, std::string(2 * 1024 * 1024 + 1, ' '));
  };
  const Serve cancelled = [](FakeSources& s, const std::string& url) {
    s.serve(url, tl::unexpected(DownloadError{Cancelled{}}));
  };

  using Check = std::function<bool(const CatalogError&)>;
  // `is` compares the whole error, details included. `holds` compares only the kind, for errors
  // whose detail this test does not pin down; its argument serves only to name the type.
  auto is = [](CatalogError want) -> Check { return [want](const CatalogError& e) { return e == want; }; };
  auto holds = [](auto alternative) -> Check {
    return [](const CatalogError& e) { return std::holds_alternative<decltype(alternative)>(e.v); };
  };
  const CatalogError cancel_error{DownloadError{Cancelled{}}};
  struct Case {
    const char* name;
    Serve primary, mirror;
    Check expected;
    // A source costs one fetch if its catalog fails and two once the signature is asked for.
    // Network then bad signature is 1 + 2 = 3; rollback then bad signature is 2 + 2 = 4.
    std::size_t fetches;
    std::size_t failed_sources;  // each one logged
  };
  // The cases pair sources so that the kept error is sometimes the first and sometimes the second.
  // An implementation that always kept the first or always the last would fail some of them.
  const std::vector<Case> cases = {
      {"network, then bad signature: the signature error", network, bad_signature,
       holds(CatalogError::Signature{}), 3, 2},
      {"rollback, then bad signature: the rollback", rollback, bad_signature,
       is(CatalogError{CatalogError::Rollback{kBuiltinSequence, 3}}), 4, 2},
      {"two network errors: the first", network, network, is(CatalogError{network_error("veltro.studio")}), 2,
       2},
      {"unknown key, then bad signature: the first of equal rank", unknown_key, bad_signature,
       holds(CatalogError::UnknownKey{}), 4, 2},
      {"unknown key, then incompatible: the incompatible", unknown_key, incompatible,
       holds(CatalogError::Incompatible{}), 4, 2},
      {"network, then a signature that is not text", network, not_text,
       is(CatalogError{CatalogError::Signature{"Signatur ist kein Text"}}), 3, 2},
      {"signature over 16 KiB, then nothing served", signature_too_large, network,
       is(CatalogError{DownloadError{DownloadError::TooLarge{16 * 1024}}}), 3, 2},
      {"catalog over 2 MiB, then nothing served", catalog_too_large, network,
       is(CatalogError{DownloadError{DownloadError::TooLarge{2 * 1024 * 1024}}}), 2, 2},
      {"rollback, then a cancelled fetch: cancelled", rollback, cancelled, is(cancel_error), 3, 2},
      {"a cancelled fetch ends the refresh before the next source", cancelled, bad_signature,
       is(cancel_error), 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir());
    sources_.clear();
    c.primary(sources_, kPrimary);
    c.mirror(sources_, kMirror);
    CatalogStore& store = open_store();
    // Created after the store is open, so messages from opening it are not counted, and destroyed
    // at the end of each case, so the counts do not add up.
    LogCapture log;

    const auto outcome = refresh();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(c.expected(outcome.error())) << catalog_error_text(outcome.error());
    EXPECT_EQ(sources_.calls().size(), c.fetches);
    EXPECT_EQ(store.current()->catalog->sequence, kBuiltinSequence);
    EXPECT_FALSE(std::filesystem::exists(dir() / "catalog.json"));
    EXPECT_EQ(catalog_status_snapshot(store).last_error, app_error_from_catalog(outcome.error()));

    const auto infos = log.lines("info");
    // Counts every info line of the refresh, so a further message at this level in that code would
    // need this number changed too.
    ASSERT_EQ(infos.size(), c.failed_sources);
    EXPECT_EQ(infos.front().rfind("Katalogquelle " + kPrimary + " nicht nutzbar: ", 0), 0u) << infos.front();
  }
}

// Pins the ranking used to choose among failed sources, where the higher number wins. Signature
// and UnknownKey share rank 2, so between them the order of the sources decides. Only a Cancelled
// held directly by the download error ranks 4; the one wrapped in a VerifyError ranks 1 like other
// download errors.
TEST_F(CatalogRefresh, ErrorRanks) {
  const struct {
    CatalogError error;
    int rank;
  } cases[] = {
      {CatalogError{DownloadError{Cancelled{}}}, 4},
      {CatalogError{CatalogError::Rollback{2, 1}}, 3},
      {CatalogError{CatalogError::Incompatible{1, "9.0.0"}}, 3},
      {CatalogError{CatalogError::Signature{"x"}}, 2},
      {CatalogError{CatalogError::UnknownKey{"0000000000000001"}}, 2},
      {CatalogError{CatalogError::Parse{"x"}}, 1},
      {CatalogError{CatalogError::Schema{"programs", "x"}}, 1},
      {CatalogError{CatalogError::HostNotAllowed{"example.org"}}, 1},
      {CatalogError{io_error_write("/x", OsError{})}, 1},
      {CatalogError{DownloadError{DownloadError::TooLarge{1}}}, 1},
      {CatalogError{DownloadError{VerifyError{Cancelled{}}}}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(catalog_error_rank(c.error), c.rank) << diagnostic(c.error);
  }
}

// Each source is fetched with the catalog limit, its signature at the same
// address plus ".minisig" with the signature limit; a later source answers
// only when the earlier one failed.
TEST_F(CatalogRefresh, FetchesEachSourceAndItsSignatureWithTheirLimits) {
  // The primary address has no entry and answers 404, which is what sends the refresh on to the
  // mirror.
  sources_.serve_catalog(kMirror, catalog_doc(6), key_);
  CatalogStore& store = open_store();
  const auto outcome = refresh();
  ASSERT_TRUE(outcome) << catalog_error_text(outcome.error());
  EXPECT_TRUE(*outcome);
  // The order matters as well as the limits: 2'097'152 is 2 * 1024 * 1024 and 16'384 is 16 * 1024.
  // The primary's signature is missing from the list because its catalog was not obtained.
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {kPrimary, 2'097'152}, {kMirror, 2'097'152}, {kMirror + ".minisig", 16'384}};
  EXPECT_EQ(sources_.calls(), expected);
  EXPECT_EQ(catalog_status_snapshot(store).source_url, kMirror);
}

TEST_F(CatalogRefresh, NothingToTry) {
  // One store serves all the cases, since none of them may change it. The call list is not cleared
  // between them because it has to stay empty throughout.
  CatalogStore& store = open_store();
  struct Case {
    const char* name;
    std::vector<std::string_view> sources;
    bool cancelled;
    CatalogError error;
  };
  // Addresses that do not parse are passed over without an error of their own, so a list of
  // nothing else ends like an empty list.
  const std::vector<Case> cases = {
      {"no source parses",
       {"not a url", ""},
       false,
       CatalogError{CatalogError::Parse{"keine Katalogquelle konfiguriert"}}},
      {"no source at all", {}, false, CatalogError{CatalogError::Parse{"keine Katalogquelle konfiguriert"}}},
      {"cancelled before the first source",
       {kCatalogSources.begin(), kCatalogSources.end()},
       true,
       CatalogError{DownloadError{Cancelled{}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CancellationToken cancel;
    // Cancelled before the refresh begins, so not even one fetch is made. A cancellation that
    // arrives as a fetch result, by contrast, leaves that fetch in the call list.
    if (c.cancelled) cancel.cancel();
    const auto outcome = refresh_from_sources(store, sources_.fetch(), policy_, cancel, c.sources);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.error);
    EXPECT_TRUE(sources_.calls().empty());
    const CatalogStatus status = catalog_status_snapshot(store);
    EXPECT_TRUE(status.last_check_at);
    EXPECT_EQ(status.last_error, app_error_from_catalog(c.error));
  }
}

// A refresh that finds the active catalog again clears the error of the one
// before.
TEST_F(CatalogRefresh, UnchangedCatalogClearsTheLastError) {
  CatalogStore& store = open_store();
  // Nothing is served yet, so both sources answer 404 and leave the error that the second refresh
  // has to clear.
  ASSERT_FALSE(refresh());
  ASSERT_TRUE(catalog_status_snapshot(store).last_error);

  sources_.serve_catalog(kPrimary, catalog_doc(kBuiltinSequence) + " ", key_);  // other bytes, same sequence
  const auto outcome = refresh();
  ASSERT_TRUE(outcome) << catalog_error_text(outcome.error());
  EXPECT_FALSE(*outcome);
  EXPECT_FALSE(catalog_status_snapshot(store).last_error);
  // The differing bytes do not matter: the sequence alone decides, so the embedded catalog stays
  // active.
  EXPECT_EQ(store.current()->source, CatalogSource::Embedded);
}

// A cache folder that cannot be written fails the source; nothing is swapped.
TEST_F(CatalogRefresh, UnwritableCacheLeavesTheActiveCatalog) {
  CatalogStore& store = open_store();
  // Puts a regular file at the path of the cache folder, which works only because opening the
  // store has not created that folder. The temporary stream closes at the end of the statement,
  // before the refresh runs.
  std::ofstream(dir()) << "a file where the folder belongs";
  // Both sources are good, so the cache write is the only thing left that can fail.
  sources_.serve_catalog(kPrimary, catalog_doc(6), key_);
  sources_.serve_catalog(kMirror, catalog_doc(6), key_);
  const auto outcome = refresh();
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(std::holds_alternative<IoError>(outcome.error().v)) << catalog_error_text(outcome.error());
  EXPECT_EQ(store.current()->catalog->sequence, kBuiltinSequence);
  // The highest sequence stays at 5 too: a catalog that could not be cached does not count as
  // seen.
  EXPECT_EQ(store.highest_sequence(), kBuiltinSequence);
}

// The apply step checks against the store as it is when the catalog arrives,
// not as it was when the fetch began: an older catalog offered after a newer
// one was accepted is refused and leaves the newer cache pair in place.
TEST_F(CatalogRefresh, AcceptFetchedChecksTheStoreAsItIsNow) {
  CatalogStore& store = open_store();
  // Sends the text through the real loading and signature check, so the store receives the same
  // kind of object as in a refresh.
  auto loaded = [&](std::uint64_t sequence) {
    const std::string text = catalog_doc(sequence);
    auto l = load_catalog(text, key_.sign(text), keys_, policy_, store.app_version(), CatalogSource::Remote,
                          kPrimary);
    EXPECT_TRUE(l);
    return std::make_shared<const LoadedCatalog>(std::move(*l));
  };
  // `accept_fetched` takes the refresh lock as an argument, so the caller must hold it; one lock
  // covers all three calls here.
  const auto lock = store.lock_refresh();
  // The texts are deliberately not the signed catalog. The store writes them as given, so the
  // cache files show which call wrote them: "eight again" and "seven" must not appear there.
  ASSERT_EQ(store.accept_fetched(lock, loaded(8), "eight", "sig8"), true);
  EXPECT_EQ(store.accept_fetched(lock, loaded(8), "eight again", "sig8"), false);
  const auto older = store.accept_fetched(lock, loaded(7), "seven", "sig7");
  ASSERT_FALSE(older);
  EXPECT_EQ(older.error(), (CatalogError{CatalogError::Rollback{8, 7}}));
  EXPECT_EQ(store.current()->catalog->sequence, 8u);
  EXPECT_EQ(file_text(dir() / "catalog.json"), "eight");
  EXPECT_EQ(file_text(dir() / "catalog.json.minisig"), "sig8");
}

// Two refreshes at once: the first blocks inside its fetch of a newer
// catalog while the second one, offering an older but still acceptable one,
// starts. They must not overlap, so the second sees the first one's result
// and is refused; the active catalog and the cache pair are the newer one.
TEST_F(CatalogRefresh, OverlappingRefreshesRunOneAfterTheOther) {
  CatalogStore& store = open_store();
  const std::string newer = catalog_doc(8);
  const std::string older = catalog_doc(7);
  const std::string newer_signature = key_.sign(newer);

  // Guards the two flags and both counters below; the condition variable announces changes of the
  // flags.
  std::mutex m;
  std::condition_variable cv;
  bool first_in_fetch = false;
  bool release_first = false;
  int inside = 0;
  int most_inside = 0;

  // Sequence 7 is above the built-in 5, so it would be accepted if this refresh were judged before
  // the other one finished.
  FakeSources older_sources;
  older_sources.serve_catalog(kPrimary, older, key_);
  const CatalogFetch older_fetch = older_sources.fetch();

  const CatalogFetch blocking = [&](const Url& url, std::uint64_t,
                                    const CancellationToken&) -> tl::expected<std::string, DownloadError> {
    std::unique_lock lock(m);
    // `inside` counts the fetches in progress and `most_inside` keeps its peak. Waiting on the
    // condition variable releases the mutex but leaves `inside` raised, so a fetch by the other
    // refresh in that time would push the peak to 2.
    most_inside = std::max(most_inside, ++inside);
    if (url.text() == kPrimary) {
      first_in_fetch = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release_first; });
      --inside;
      return newer;
    }
    --inside;
    return newer_signature;
  };
  const CatalogFetch counting = [&](const Url& url, std::uint64_t limit, const CancellationToken& cancel) {
    {
      // The mutex is released before the real fetch and taken again after it, so an overlapping
      // fetch could enter and be counted.
      const std::lock_guard lock(m);
      most_inside = std::max(most_inside, ++inside);
    }
    auto answer = older_fetch(url, limit, cancel);
    const std::lock_guard lock(m);
    --inside;
    return answer;
  };

  tl::expected<bool, CatalogError> first_outcome = false;
  tl::expected<bool, CatalogError> second_outcome = false;
  bool second_started = false;
  std::thread first([&] { first_outcome = refresh_from_sources(store, blocking, policy_, {}); });
  {
    // The second thread starts only once the first is inside its fetch, which fixes the order of
    // the two refreshes.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return first_in_fetch; });
  }
  std::thread second([&] {
    {
      const std::lock_guard lock(m);
      // Set just before the call, so it tells that the thread is running and not that it already
      // waits for its turn. The results checked below are the same either way.
      second_started = true;
      cv.notify_all();
    }
    second_outcome = refresh_from_sources(store, counting, policy_, {});
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return second_started; });
    release_first = true;
    cv.notify_all();
  }
  // The outcomes are written by the threads without the mutex, so they may be read only after both
  // joins.
  first.join();
  second.join();

  ASSERT_TRUE(first_outcome) << catalog_error_text(first_outcome.error());
  EXPECT_TRUE(*first_outcome);
  ASSERT_FALSE(second_outcome);
  // The 8 in the error shows that the second refresh was judged against the first one's result and
  // not against the built-in 5.
  EXPECT_EQ(second_outcome.error(), (CatalogError{CatalogError::Rollback{8, 7}}));
  EXPECT_EQ(most_inside, 1);
  EXPECT_EQ(store.current()->catalog->sequence, 8u);
  EXPECT_EQ(store.highest_sequence(), 8u);
  EXPECT_EQ(file_text(dir() / "catalog.json"), newer);
  EXPECT_EQ(file_text(dir() / "catalog.json.minisig"), newer_signature);
}

// The App around the store: the built-in catalog (sequence 1) with its own
// key, and a test key trusted beside it for the fetched catalogs.
class RefreshCatalogApp : public ::testing::Test {
 protected:
  // Each call uses the same folders under the temporary directory, so opening again acts as a
  // restart that finds the saved state and cache. Drop the previous App before calling it again.
  std::shared_ptr<App> open() {
    AppOpenParams p;
    const auto base = tmp_.path();
    p.paths = AppPaths{base / "data", base / "config", base / "cache", base / "data" / "logs", base / "docs",
                       base,          base / "res"};
    p.app_version = "0.1.0";
    p.host = current_host("test");
    auto keys = builtin_catalog_keys();
    EXPECT_TRUE(keys);
    const std::string texts[] = {key_.public_key_text()};
    auto test_keys = parse_minisign_public_key(std::span<const std::string>(texts));
    EXPECT_TRUE(test_keys);
    // The test key is added to the built-in keys instead of replacing them, because the embedded
    // catalog is signed with its own key and must still load.
    keys->insert(keys->end(), test_keys->begin(), test_keys->end());
    p.catalog_keys = std::move(*keys);
    // The sink keeps a pointer to the fixture, so the App must not outlive it. Events are stored
    // under a lock because they may be sent from another thread.
    auto app = open_app(std::move(p), make_event_sink([this](AppEvent event) {
                          const std::lock_guard lock(events_mutex_);
                          events_.push_back(std::move(event));
                        }));
    EXPECT_TRUE(app) << core_error_text(app.error());
    return *app;
  }

  // Hands over the collected events and leaves the list empty, so each call returns only what was
  // sent since the one before.
  std::vector<AppEvent> events() {
    const std::lock_guard lock(events_mutex_);
    return std::exchange(events_, {});
  }

  std::filesystem::path data_dir() const { return tmp_.path() / "data"; }

  // Reads the state file from disk and not the App's memory, which proves that the value was
  // really saved.
  std::uint64_t saved_highest() const {
    auto state = load_state(data_dir());
    EXPECT_TRUE(state);
    return state->catalog_highest_sequence;
  }

  test::TempDir tmp_;
  test::MinisignKeyPair key_ = test::MinisignKeyPair::generate();
  FakeSources sources_;
  std::mutex events_mutex_;
  std::vector<AppEvent> events_;
};

// A newer catalog is swapped in, announced in order, saved as the cache pair
// and as the highest sequence; the next start uses the cache, and after the
// cache is lost the saved sequence still refuses an older catalog.
TEST_F(RefreshCatalogApp, NewerCatalogIsAnnouncedSavedAndKeptAcrossRestarts) {
  auto app = open();
  const std::string text = catalog_doc(3);
  sources_.serve_catalog(kPrimary, text, key_);

  const auto result = refresh_catalog(*app, sources_.fetch());
  ASSERT_TRUE(result) << core_error_text(result.error());
  EXPECT_TRUE(result->changed);
  EXPECT_EQ(result->status.sequence, 3u);
  EXPECT_EQ(result->status.source, CatalogSource::Remote);
  EXPECT_EQ(result->status.source_url, kPrimary);
  EXPECT_FALSE(result->status.last_error);
  EXPECT_TRUE(result->status.last_check_at);

  const auto sent = events();
  // The exact count matters: one refresh sends the catalog update and then the program change, and
  // nothing else was sent while the App opened.
  ASSERT_EQ(sent.size(), 2u);
  const auto* updated = std::get_if<CatalogUpdated>(&sent[0]);
  ASSERT_NE(updated, nullptr) << app_event_name(sent[0]);
  EXPECT_EQ(updated->status, result->status);
  const auto* programs = std::get_if<ProgramsChanged>(&sent[1]);
  ASSERT_NE(programs, nullptr) << app_event_name(sent[1]);
  EXPECT_EQ(programs->reason, ProgramsChangeReason::CatalogChanged);

  EXPECT_EQ(saved_highest(), 3u);
  EXPECT_EQ(app->state.snapshot().catalog_highest_sequence, 3u);
  EXPECT_EQ(file_text(data_dir() / "catalog" / "catalog.json"), text);
  app.reset();

  app = open();
  EXPECT_EQ(app->catalog.current()->source, CatalogSource::Cache);
  EXPECT_EQ(app->catalog.current()->catalog->sequence, 3u);
  app.reset();

  // Removes only the cache; the saved state stays in the data folder. The embedded sequence 1 is
  // active again while the highest seen is still 3, so the offer of 2 is newer than the active
  // catalog and refused all the same.
  std::filesystem::remove_all(data_dir() / "catalog");
  app = open();
  EXPECT_EQ(app->catalog.current()->source, CatalogSource::Embedded);
  sources_.clear();
  sources_.serve_catalog(kPrimary, catalog_doc(2), key_);
  const auto refused = refresh_catalog(*app, sources_.fetch());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (CoreError{CatalogError{CatalogError::Rollback{3, 2}}}));
  EXPECT_TRUE(events().empty());
}

// A refresh that did not replace the catalog sends nothing, and still saves
// the highest sequence the store holds.
TEST_F(RefreshCatalogApp, UnchangedOrFailedRefreshSendsNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> served;  // none: every source answers 404
  };
  // Sequence 1 is that of the built-in catalog. It is signed by the test key here, yet still
  // counts as unchanged.
  const Case cases[] = {{"same sequence as the active catalog", catalog_doc(1)}, {"every source fails", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the saved state as well as the cache, so the highest sequence read below was written
    // by this case.
    std::filesystem::remove_all(tmp_.path() / "data");
    auto app = open();
    sources_.clear();
    if (c.served) sources_.serve_catalog(kPrimary, *c.served, key_);

    const auto result = refresh_catalog(*app, sources_.fetch());
    if (c.served) {
      ASSERT_TRUE(result) << core_error_text(result.error());
      EXPECT_FALSE(result->changed);
      EXPECT_EQ(result->status.source, CatalogSource::Embedded);
    } else {
      ASSERT_FALSE(result);
      const auto* catalog_error = std::get_if<CatalogError>(&result.error().v);
      ASSERT_NE(catalog_error, nullptr) << core_error_text(result.error());
      // Both sources answer 404 with equal rank, so the error kept is the first one's and names
      // the primary host.
      EXPECT_EQ(*catalog_error, (CatalogError{DownloadError{DownloadError::Http{"veltro.studio", 404}}}));
      EXPECT_EQ(catalog_status_snapshot(app->catalog).last_error, app_error_from_catalog(*catalog_error));
    }
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(saved_highest(), 1u);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "catalog" / "catalog.json"));
  }
}

// At exit the App's background work is cancelled: a refresh then running
// (the start-up one) hands the cancellation to every fetch and gives up.
TEST_F(RefreshCatalogApp, CancelledBackgroundWorkEndsTheRefresh) {
  auto app = open();
  // A newer, correctly signed catalog is on offer, so only the cancellation can keep it from being
  // swapped in.
  sources_.serve_catalog(kPrimary, catalog_doc(3), key_);
  const CatalogFetch served = sources_.fetch();
  std::vector<bool> cancelled_seen;
  const CatalogFetch fetch = [&](const Url& url, std::uint64_t limit,
                                 const CancellationToken& cancel) -> tl::expected<std::string, DownloadError> {
    cancelled_seen.push_back(cancel.is_cancelled());
    if (cancel.is_cancelled()) return tl::unexpected(DownloadError{Cancelled{}});
    return served(url, limit, cancel);
  };
  // `refresh_catalog` is given no token of its own; the cancellation reaches the fetch through the
  // App's background token.
  app->background_cancel.cancel();
  const auto result = refresh_catalog(*app, fetch);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (CoreError{CatalogError{DownloadError{Cancelled{}}}}));
  // Nothing was fetched with a token still running.
  EXPECT_EQ(std::count(cancelled_seen.begin(), cancelled_seen.end(), false), 0);
  EXPECT_EQ(app->catalog.current()->source, CatalogSource::Embedded);
  EXPECT_TRUE(events().empty());
}

TEST(CatalogRefreshResultJson, StatusThenChanged) {
  CatalogRefreshResult result;
  result.status.schema_version = 1;
  result.status.sequence = 2;
  result.status.generated_at = "2026-10-16T12:00:00Z";
  result.status.expires_at = "2027-04-16T00:00:00Z";
  result.changed = true;
  // The status part is produced by its own serializer, so this pins only the wrapper: the two
  // keys, their order and the absence of spaces.
  EXPECT_EQ(catalog_refresh_result_json(result),
            "{\"status\":" + catalog_status_json(result.status) + ",\"changed\":true}");
}

}  // namespace
}  // namespace veltro
