/*
 * Runs fetch_bytes against a test HTTPS server and checks its size limit, retries, cancellation
 * and network log. Each test gets its own server, log and token from the fixture, so request
 * counts and log entries start from zero. The routes build their answers from the query string,
 * which lets a test choose the body size or the series of statuses in the path it fetches.
 */
#include "download/fetch.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "core/download/test_server.hpp"
#include "core/temp_dir.hpp"

namespace veltro {
namespace {

using std::chrono::milliseconds;
using test::TestHttpsServer;

// The text must be a valid URL, because the parse result is dereferenced without a check.
Url url(std::string_view text) { return *parse_url(text); }

// Short pauses keep the retry tests quick; the count is what matters.
constexpr std::array<milliseconds, 2> kQuickPauses = {milliseconds{10}, milliseconds{20}};

class FetchBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server_.routes();
    r.Get("/fixed", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.get_param_value("n")), 'a'), "application/octet-stream");
    });
    // No Content-Length: the body arrives in chunks of 100 bytes.
    r.Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t total = std::stoul(req.get_param_value("n"));
      res.set_chunked_content_provider(
          "application/octet-stream",
          [total, sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
            // The counter lives in the provider made for this request, so each response starts at
            // 0. For n=1100 eleven pieces of 100 bytes are sent, and the next call ends the body.
            if (sent >= total) {
              sink.done();
              return true;
            }
            const std::string piece(std::min<std::size_t>(100, total - sent), 'b');
            sent += piece.size();
            sink.write(piece.data(), piece.size());
            return true;
          });
    });
    // Answers the statuses of ?s=503,503,200 in turn, one per request.
    r.Get("/sequence", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string list = req.get_param_value("s");
      std::vector<int> statuses;
      // For 503,503,200 pos goes 0, 4, 8. At 8 no comma is left, so the substr length is huge and
      // is cut to the rest of the string, 200.
      for (std::size_t pos = 0; pos <= list.size();) {
        const auto comma = list.find(',', pos);
        statuses.push_back(std::stoi(list.substr(pos, comma - pos)));
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
      // Past the end of the list the last status repeats, so ?s=503 answers 503 to every attempt.
      const std::size_t i = std::min<std::size_t>(served_++, statuses.size() - 1);
      res.status = statuses[i];
      res.set_content(res.status == 200 ? "payload" : "error", "text/plain");
    });
    server_.start();
    log_ = std::make_shared<RequestLog>(dir_.path() / "network-log.json");
    clients_ = server_.clients(std::make_shared<const DownloadPolicy>(builtin_download_policy()), log_);
  }

  tl::expected<std::string, DownloadError> fetch(std::string_view path, std::uint64_t limit,
                                                 std::span<const milliseconds> pauses = kQuickPauses) {
    return fetch_bytes(clients_, url(std::string("https://veltro.studio") + std::string(path)), limit,
                       RequestPurpose::Catalog, token_, pauses);
  }

  TestHttpsServer server_;
  // Declared before the log and the clients, so the directory is removed only after the fixture
  // has let go of both.
  test::TempDir dir_;
  std::shared_ptr<RequestLog> log_;
  HttpClients clients_;
  CancellationToken token_;
  std::atomic<std::size_t> served_{0};
};

TEST_F(FetchBytes, TheLimitAppliesToTheAnnouncedAndTheReceivedLength) {
  struct Case {
    const char* path;
    std::uint64_t limit;
    bool fits;
  };
  // The limit is inclusive: 1000 bytes fit into 1000. The chunked body of 1100 announces no
  // length, so only counting the received bytes can refuse it.
  for (const Case c : {Case{"/fixed?n=1000", 1000, true}, Case{"/fixed?n=1001", 1000, false},
                       Case{"/chunked?n=1000", 1000, true}, Case{"/chunked?n=1100", 1000, false},
                       Case{"/fixed?n=0", 10, true}}) {
    auto body = fetch(c.path, c.limit);
    if (c.fits) {
      ASSERT_TRUE(body) << c.path;
      EXPECT_EQ(body->size(), std::stoul(std::string(c.path).substr(std::string(c.path).find('=') + 1)));
    } else {
      ASSERT_FALSE(body) << c.path;
      EXPECT_EQ(body.error(), DownloadError{DownloadError::TooLarge{c.limit}}) << c.path;
    }
  }
}

TEST_F(FetchBytes, ASuccessLeavesTwoLogEntries) {
  ASSERT_TRUE(fetch("/fixed?n=0", 10));
  const auto entries = log_->snapshot();
  ASSERT_EQ(entries.size(), 2u);
  // The first entry carries no size; the byte count comes with the second one.
  EXPECT_EQ(entries[0].bytes, 0u);
  EXPECT_EQ(entries[1].status, 200);
  EXPECT_EQ(entries[1].bytes, 0u);  // an empty body counts 0
  ASSERT_TRUE(fetch("/fixed?n=7", 10));
  EXPECT_EQ(log_->snapshot().back().bytes, 7u);
}

TEST_F(FetchBytes, ServerErrorsAreRetriedTwice) {
  auto body = fetch("/sequence?s=503", 100);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), (DownloadError{DownloadError::Http{"veltro.studio", 503}}));
  // One attempt plus one for each of the two pauses. A failed attempt leaves a single log entry.
  EXPECT_EQ(server_.request_count(), 3u);
  EXPECT_EQ(log_->snapshot().size(), 3u);
}

TEST_F(FetchBytes, ARetryThatSucceedsReturnsTheSecondBody) {
  auto body = fetch("/sequence?s=503,200", 100);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "payload");
  EXPECT_EQ(server_.request_count(), 2u);
  // One entry for the 503 and two for the 200.
  EXPECT_EQ(log_->snapshot().size(), 3u);
}

TEST_F(FetchBytes, ClientErrorsAreNotRetried) {
  for (int status : {404, 429}) {
    served_ = 0;
    const std::size_t before = server_.request_count();
    auto body = fetch("/sequence?s=" + std::to_string(status), 100);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(),
              (DownloadError{DownloadError::Http{"veltro.studio", static_cast<std::uint16_t>(status)}}));
    EXPECT_EQ(server_.request_count(), before + 1);
  }
}

TEST_F(FetchBytes, CancellingDuringAPauseEndsAtOnce) {
  const std::array<milliseconds, 2> long_pauses = {milliseconds{60'000}, milliseconds{60'000}};
  // Waits until the first request has arrived, then gives the fetch 50 ms to enter its 60 s pause.
  std::thread canceller([&] {
    while (server_.request_count() == 0) std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(50));
    token_.cancel();
  });
  auto body = fetch("/sequence?s=503", 100, long_pauses);
  // Must come before the ASSERT, which returns on failure: destroying a thread that is still
  // joinable ends the process.
  canceller.join();
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), DownloadError{Cancelled{}});
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(FetchBytes, AUrlOffTheListIsNeitherSentNorLogged) {
  // Calls fetch_bytes directly because the helper fixes the host.
  auto body =
      fetch_bytes(clients_, url("https://mirror.example.net/fixed?n=1"), 10, RequestPurpose::Catalog, token_);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), DownloadError{DownloadError::HostNotAllowed{"mirror.example.net"}});
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(log_->snapshot().empty());
}

}  // namespace
}  // namespace veltro
