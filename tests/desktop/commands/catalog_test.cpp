/*
 * Tests the commands that report and refresh the program catalog, comparing their JSON replies
 * with the state the App holds afterwards. A refresh gets its documents either from a fetch
 * function backed by a map or from a local HTTPS server reached through the App's HTTP options. In
 * both cases a document made by catalog_doc is signed with a key generated for the test, which the
 * App has to trust from the moment it is opened. The replies are then checked against the status
 * snapshot, the current catalog, the files on disk and the request log.
 */
#include "commands/catalog.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "../../core/verify/minisign_fixtures.hpp"
#include "catalog/builtin.hpp"
#include "config/build_settings.hpp"
#include "core/download/test_server.hpp"
#include "util/fs.hpp"

namespace veltro::commands {
namespace {

TEST(CatalogStatusCommand, AnswersTheStatusOfTheBuiltinCatalogAfterAFreshStart) {
  test::TempDir dir;
  const auto app = test::open_test_app(dir);
  ASSERT_NE(app, nullptr);

  const auto reply = catalog_status(*app);
  ASSERT_TRUE(reply);
  // Whether the built-in catalog counts as expired depends on today's date.
  const std::string expired = app->catalog.current()->expired() ? "true" : "false";
  // The whole text is compared, so the order of the keys and the explicit nulls are part of what
  // the test holds fixed. Before the first refresh there is no source address, check time or
  // error, and all three appear as null rather than being left out.
  EXPECT_EQ(*reply,
            "{\"sourceUrl\":null,\"schemaVersion\":1,\"sequence\":1,\"generatedAt\":\"2026-10-16T12:00:00Z\","
            "\"expiresAt\":\"2027-04-16T00:00:00Z\",\"expired\":" +
                expired + ",\"source\":\"embedded\",\"lastCheckAt\":null,\"lastError\":null}");
}

// Builds the smallest catalog the tests need, with empty lists and the sequence as its one
// variable part. The tests pass 2 and 4, both above the built-in catalog's sequence of 1. The
// expiry in 2099 is what lets a test expect "expired":false as fixed text.
std::string catalog_doc(std::uint64_t sequence) {
  return "{\"schemaVersion\":1,\"sequence\":" + std::to_string(sequence) +
         ",\"generatedAt\":\"2026-11-01T00:00:00Z\",\"expiresAt\":\"2099-01-01T00:00:00Z\","
         "\"minAppVersion\":\"0.1.0\",\"programs\":[],\"links\":[],\"printProfiles\":[]}";
}

// An App whose catalog keys also trust a key made for the test.
std::shared_ptr<App> open_test_app(const std::filesystem::path& base, const test::MinisignKeyPair& key,
                                   HttpClientOptions http_options = {}) {
  // The keys have to be in the parameters before the App is opened, because they are handed over
  // there and not with each refresh.
  AppOpenParams p = test::test_app_params(base);
  p.http_options = std::move(http_options);
  auto keys = builtin_catalog_keys();
  EXPECT_TRUE(keys);
  const std::string texts[] = {key.public_key_text()};
  auto test_keys = parse_minisign_public_key(std::span<const std::string>(texts));
  EXPECT_TRUE(test_keys);
  // The test key is appended instead of replacing the list, so the App still holds the built-in
  // keys as well.
  keys->insert(keys->end(), test_keys->begin(), test_keys->end());
  p.catalog_keys = std::move(*keys);
  return test::open_test_app(std::move(p));
}

// A fetch that serves whatever the test put at an address (404 otherwise).
class CatalogRefreshCommand : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so dir_ and key_ are ready when app_ is
  // opened with them. Moving app_ above either one would use it before its construction.
  CatalogRefreshCommand() : app_(open_test_app(dir_.path(), key_)) {}

  // The returned function looks in served_ at the time of each call, so a test may change the map
  // after making it. It captures this and must not outlive the fixture. The match is on the full
  // address text, which is why a signature needs its own entry under the address plus ".minisig".
  CatalogFetch fetch() {
    return [this](const Url& url, std::uint64_t,
                  const CancellationToken&) -> tl::expected<std::string, DownloadError> {
      const auto it = served_.find(url.text());
      if (it == served_.end()) return tl::unexpected(DownloadError{DownloadError::Http{url.host, 404}});
      return it->second;
    };
  }

  test::TempDir dir_;
  test::MinisignKeyPair key_ = test::MinisignKeyPair::generate();
  std::shared_ptr<App> app_;
  std::map<std::string, std::string> served_;
  const std::string url_ = "https://veltro.studio/catalog/v1/catalog.json";
  // The view points into url_, so url_ must stay declared before it.
  const std::string_view sources_[1] = {url_};
};

TEST_F(CatalogRefreshCommand, AnswersTheNewStatusAndWhetherItChanged) {
  const std::string text = catalog_doc(2);
  served_[url_] = text;
  // The signature covers exactly the bytes served, so both come from the same string.
  served_[url_ + ".minisig"] = key_.sign(text);

  const auto reply = catalog_refresh(*app_, fetch(), sources_);
  ASSERT_TRUE(reply) << reply.error().to_value().dump();
  // The check time comes from the clock and can't be written into the expected text. It is read
  // back from the status, which also shows that reply and snapshot agree on it.
  const auto status = catalog_status_snapshot(app_->catalog);
  ASSERT_TRUE(status.last_check_at);
  EXPECT_EQ(
      *reply,
      "{\"status\":{\"sourceUrl\":\"https://veltro.studio/catalog/v1/catalog.json\",\"schemaVersion\":1,"
      "\"sequence\":2,\"generatedAt\":\"2026-11-01T00:00:00Z\",\"expiresAt\":\"2099-01-01T00:00:00Z\","
      "\"expired\":false,\"source\":\"remote\",\"lastCheckAt\":\"" +
          *status.last_check_at + "\",\"lastError\":null},\"changed\":true}");

  // The same catalog again: nothing changes.
  const auto again = catalog_refresh(*app_, fetch(), sources_);
  ASSERT_TRUE(again);
  // The closing brace in the search text ties the match to the end of the reply object, after the
  // nested status.
  EXPECT_NE(again->find("\"changed\":false}"), std::string::npos) << *again;
}

// The kept error of the failed sources is the rejection and the status'
// lastError alike.
TEST_F(CatalogRefreshCommand, RejectsWithTheErrorOfTheFailedSources) {
  const std::string text = catalog_doc(2);
  served_[url_] = text;
  // The key is a trusted one, but it signed a longer text than the one served. The refresh
  // therefore fails at the verification itself and not for want of a matching key.
  served_[url_ + ".minisig"] = key_.sign(text + "tampered");

  const auto reply = catalog_refresh(*app_, fetch(), sources_);
  ASSERT_FALSE(reply);
  const auto* error = std::get_if<AppError>(&reply.error().v);
  ASSERT_NE(error, nullptr);
  const auto* invalid = std::get_if<AppError::SignatureInvalid>(&error->v);
  ASSERT_NE(invalid, nullptr) << serialize_app_error(*error);
  EXPECT_EQ(invalid->subject, SignatureSubject::Catalog);
  EXPECT_EQ(invalid->reason, "Signatur ungültig: The signature verification failed");
  // The stored error is compared as a whole with the one returned, not just by its kind.
  EXPECT_EQ(catalog_status_snapshot(app_->catalog).last_error, *error);
}

// The whole road over HTTPS with the App's own clients: the first source
// answers 404, the second serves a signed catalog.
TEST(CatalogRefreshOverHttps, FallsBackToTheSecondSource) {
  const test::MinisignKeyPair key = test::MinisignKeyPair::generate();
  const std::string text = catalog_doc(4);
  const std::string signature = key.sign(text);
  const Url mirror = *parse_url(config::kCatalogMirrorUrl);
  const Url primary = *parse_url(config::kCatalogPrimaryUrl);

  // The server is declared after text and signature, which its handlers capture by reference, so
  // it is destroyed before them. There are routes for the mirror's two paths and none for the
  // primary's, and that gives the 404.
  test::TestHttpsServer server;
  server.routes().Get(mirror.path, [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(text, "application/json");
  });
  server.routes().Get(mirror.path + ".minisig", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(signature, "text/plain");
  });
  server.start();

  test::TempDir dir;
  auto app = open_test_app(dir.path(), key, server.client_options());
  ASSERT_TRUE(app);
  const auto reply = catalog_refresh(*app);
  ASSERT_TRUE(reply) << reply.error().to_value().dump();
  EXPECT_NE(reply->find("\"changed\":true}"), std::string::npos) << *reply;
  EXPECT_EQ(app->catalog.current()->source_url, mirror.text());
  EXPECT_EQ(app->catalog.current()->catalog->sequence, 4u);
  // Both files must hold the received bytes unchanged, since a document written out anew would no
  // longer match its signature.
  EXPECT_EQ(read_file(dir.path() / "data" / "catalog" / "catalog.json"), text);
  EXPECT_EQ(read_file(dir.path() / "data" / "catalog" / "catalog.json.minisig"), signature);

  const auto requests = server.requests();
  // Three requests and not four: once the primary's document has failed, its signature isn't asked
  // for.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].host, primary.host);
  EXPECT_EQ(requests[0].path, primary.path);
  EXPECT_EQ(requests[1].host, mirror.host);
  EXPECT_EQ(requests[1].path, mirror.path);
  EXPECT_EQ(requests[2].path, mirror.path + ".minisig");

  // Every request is in the network log under purpose catalog; the two
  // bodies read whole add their byte counts.
  const auto log = app->request_log->snapshot();
  std::uint64_t bytes = 0;
  for (const auto& entry : log) {
    EXPECT_EQ(entry.purpose, RequestPurpose::Catalog);
    bytes += entry.bytes;
  }
  EXPECT_EQ(log.size(), 5u);
  // The sum is exactly the document plus the signature, so the 404 answer adds nothing to the byte
  // counts.
  EXPECT_EQ(bytes, text.size() + signature.size());
}

}  // namespace
}  // namespace veltro::commands
