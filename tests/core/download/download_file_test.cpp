/*
 * Runs the download code against a test HTTPS server whose answers each test chooses, then checks
 * the result together with the files left on disk, the events and the request log. The fixture
 * prepares a request for 1000 known bytes. A test picks the server's behaviour with set(), may lay
 * down a partial file with its sidecar, and only then calls attempt() for a single try or
 * download_with_retry for the whole loop; serve() reads the chosen behaviour when the request
 * arrives. The header parsers are tested at the end without a server.
 */
#include "download/download_file.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <mutex>

#include "core/download/test_server.hpp"
#include "core/temp_dir.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

using std::chrono::milliseconds;
using test::TestHttpsServer;

constexpr std::size_t kSize = 1000;

std::string make_content() {
  std::string out(kSize, '\0');
  // The period of 251 does not line up with the 100-byte chunks or the resume offsets: byte 400 is
  // 149, not 0. Data written at a wrong offset therefore changes the content instead of passing
  // unnoticed.
  for (std::size_t i = 0; i < kSize; ++i) out[i] = static_cast<char>(i % 251);
  return out;
}

Sha256Bytes sha256_of(std::string_view bytes) {
  Sha256Bytes out{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the caller goes on. An existing file is truncated.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const std::filesystem::path& path) {
  auto text = read_file(path);
  // A failed read becomes a text that no expected content equals, so the comparison fails with a
  // readable message.
  return text ? *text : std::string("<missing>");
}

// The server's behaviour for /file, switched by the tests between attempts.
struct Behaviour {
  std::string mode = "honour";  // honour, ignore, short, long, wrong-length, truncate, stall, status
  std::optional<std::string> content_range;  // replaces the computed value
  // This and retry_after count only in "status" mode, and content_range only when "honour" answers
  // a Range header.
  int status = 200;
  std::optional<std::string> retry_after;
};

Behaviour serve_mode(std::string mode) {
  Behaviour b;
  b.mode = std::move(mode);
  return b;
}
// Honours Range with this Content-Range value (empty: none sent).
Behaviour serve_range(std::string content_range) {
  Behaviour b;
  b.content_range = std::move(content_range);
  return b;
}
Behaviour serve_status(int status, std::optional<std::string> retry_after = std::nullopt) {
  Behaviour b;
  b.mode = "status";
  b.status = status;
  b.retry_after = std::move(retry_after);
  return b;
}

// GoogleTest builds a new fixture for each test, so server, folder, log and events start out
// empty. Within one test they accumulate, which is why tests that loop over cases clear or
// overwrite what the previous case left.
class DownloadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.routes().Get("/file",
                         [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    server_.start();
    log_ = std::make_shared<RequestLog>(dir_.path() / "network-log.json");
    clients_ = server_.clients(std::make_shared<const DownloadPolicy>(builtin_download_policy()), log_,
                               milliseconds(2000));
    request_.url = *parse_url("https://download.blender.org/file");
    request_.part_path = dir_.path() / "blender.tar.xz.part";
    request_.dest_path = dir_.path() / "blender.tar.xz";
    request_.label = "blender";
    // Size and digest describe exactly what the server holds. A test provokes a mismatch by
    // changing one side, either the request or the server's answer.
    request_.expected_size = kSize;
    request_.expected_sha256 = sha256_of(content_);
    // A single attempt is the default; tests of the retry loop set their own limit and delays.
    request_.max_attempts = 1;
  }

  void set(Behaviour behaviour) {
    // The handler runs on the server's threads while the test runs on its own, so behaviour_ is
    // touched only under the mutex.
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    // httplib can apply a request's ranges to a response by itself. The modes below need full
    // control, both to cut the body once and to ignore the range entirely.
    test::answer_ranges_myself(req);
    Behaviour b;
    {
      std::lock_guard lock(mutex_);
      // Taken as a copy so that the lock is released before the answer is built and a later set()
      // cannot change an answer halfway through.
      b = behaviour_;
    }
    // Both validators are sent in every mode. matching_meta() and the expected sidecar text repeat
    // these values, so they have to change together.
    res.set_header("ETag", "\"v1\"");
    res.set_header("Last-Modified", "Tue, 01 Oct 2024 10:00:00 GMT");
    const std::string range = req.get_header_value("Range");
    if (b.mode == "status") {
      res.status = b.status;
      if (b.retry_after) res.set_header("Retry-After", *b.retry_after);
      res.set_content("busy", "text/plain");
    } else if (b.mode == "honour" && range.rfind("bytes=", 0) == 0) {
      // Parsing stops at the '-', so "bytes=400-" gives 400. An end position, if there were one,
      // would be ignored.
      const std::size_t from = std::stoul(range.substr(6));
      // A range that starts at or behind the end cannot be served: asking for byte 1000 of 1000
      // gets a 416.
      if (from >= kSize) {
        res.status = 416;
        return;
      }
      res.status = 206;
      const std::string value =
          "bytes " + std::to_string(from) + "-" + std::to_string(kSize - 1) + "/" + std::to_string(kSize);
      // Without an override the computed value goes out, for an offset of 400 "bytes
      // 400-999/1000". An empty override leaves the header off while the status stays 206.
      if (!b.content_range || !b.content_range->empty())
        res.set_header("Content-Range", b.content_range.value_or(value));
      res.set_content(content_.substr(from), "application/octet-stream");
    } else if (b.mode == "honour" || b.mode == "ignore") {
      res.set_content(content_, "application/octet-stream");
    } else if (b.mode == "wrong-length") {
      // One byte less with a fixed length, so the header already announces 999 before any body
      // arrives. The modes below reach a wrong size without announcing it.
      res.set_content(content_.substr(1), "application/octet-stream");
    } else if (b.mode == "short" || b.mode == "long" || b.mode == "stall") {
      const std::string body = b.mode == "short"  ? content_.substr(0, kSize - 1)
                               : b.mode == "long" ? content_ + "x"
                                                  : content_;
      const bool stall = b.mode == "stall";
      // Chunked transfer carries no Content-Length, so the client can notice a wrong size only by
      // counting. The provider is called repeatedly; sent lives in the mutable lambda and
      // remembers the position between calls.
      res.set_chunked_content_provider(
          "application/octet-stream",
          [this, body, stall, sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
            // After the first 100 bytes the body hangs until the server is stopping. Polling that
            // flag lets the shutdown finish even though this call is still open.
            if (stall && sent >= 100) {
              while (!server_.stopping()) std::this_thread::sleep_for(milliseconds(10));
              return false;
            }
            if (sent >= body.size()) {
              sink.done();
              return true;
            }
            // The last chunk takes what is left: "short" sends nine chunks of 100 bytes and one of
            // 99.
            const std::size_t n = std::min<std::size_t>(100, body.size() - sent);
            sink.write(body.data() + sent, n);
            sent += n;
            return true;
          });
    } else if (b.mode == "truncate") {
      // Announces 1000 bytes but delivers 500 and then fails, so the client sees a broken transfer
      // rather than a complete body of the wrong size.
      res.set_content_provider(kSize, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= 500) return false;  // closes the connection mid-body
                                 sink.write(content_.data(), 500);
                                 return true;
                               });
    }
  }

  // One try without the retry loop. Events are appended to events_, so a test that calls this more
  // than once sees the earlier ones as well unless it clears them.
  tl::expected<DownloadOutcome, AttemptError> attempt() {
    return download_file(
        clients_, request_, [this](const DownloadEvent& e) { events_.push_back(e); }, token_);
  }

  // The partial is a true prefix of the content, so a correct resume ends with the right digest.
  // The metadata is written as given and need not fit the file.
  void write_partial(std::size_t length, PartMeta meta) {
    write_bytes(request_.part_path, content_.substr(0, length));
    write_bytes(part_meta_path(request_.part_path), part_meta_to_json(meta));
  }
  // Agrees with the request's URL and size and with the validators serve() sends, so a partial
  // described by it qualifies for a resume.
  PartMeta matching_meta() const {
    return PartMeta{request_.url.text(), "\"v1\"", "Tue, 01 Oct 2024 10:00:00 GMT", kSize};
  }

  bool partial_exists() const { return std::filesystem::exists(request_.part_path); }
  bool sidecar_exists() const { return std::filesystem::exists(part_meta_path(request_.part_path)); }

  const std::string content_ = make_content();
  TestHttpsServer server_;
  test::TempDir dir_;
  std::shared_ptr<RequestLog> log_;
  HttpClients clients_;
  DownloadRequest request_;
  CancellationToken token_;
  std::vector<DownloadEvent> events_;
  std::mutex mutex_;
  Behaviour behaviour_;
};

TEST_F(DownloadFile, AFreshDownloadLandsOnTheDestination) {
  auto outcome = attempt();
  ASSERT_TRUE(outcome) << download_error_text(outcome.error().error());
  EXPECT_EQ(*outcome, (DownloadOutcome{request_.dest_path, kSize, sha256_of(content_)}));
  EXPECT_EQ(read_bytes(request_.dest_path), content_);
  EXPECT_FALSE(partial_exists());
  EXPECT_FALSE(sidecar_exists());

  ASSERT_GE(events_.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<DownloadProgress>(events_.front()));  // the first chunk always reports
  EXPECT_EQ(events_.back(), DownloadEvent{(DownloadProgress{kSize, kSize, 0})});

  const auto entries = log_->snapshot();
  // One exchange leaves two entries: the first has the status with no bytes, the second the number
  // of body bytes received.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].status, 200);
  EXPECT_EQ(entries[0].bytes, 0u);
  EXPECT_EQ(entries[1].status, 200);
  EXPECT_EQ(entries[1].bytes, kSize);
  EXPECT_EQ(server_.requests()[0].header("Range"), "");
}

TEST_F(DownloadFile, AMatchingPartialIsResumedWithRangeAndIfRange) {
  struct Case {
    std::optional<std::string> etag, last_modified;
    std::string if_range;  // empty: not sent
  };
  // The ETag is preferred over the date, and without either no If-Range is sent. A tag with a
  // control character cannot go into a header, so it is left out as well, yet the Range request is
  // still made.
  for (const Case& c : {Case{"\"v1\"", "Tue, 01 Oct 2024 10:00:00 GMT", "\"v1\""},
                        Case{std::nullopt, "Tue, 01 Oct 2024 10:00:00 GMT", "Tue, 01 Oct 2024 10:00:00 GMT"},
                        Case{std::nullopt, std::nullopt, ""}, Case{"bad\x01tag", std::nullopt, ""}}) {
    events_.clear();
    // The previous case left a correct file here; if it stayed, the content check could pass
    // without a new download.
    std::filesystem::remove(request_.dest_path);
    write_partial(400, PartMeta{request_.url.text(), c.etag, c.last_modified, kSize});
    auto outcome = attempt();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(read_bytes(request_.dest_path), content_);
    const auto sent = server_.requests().back();
    EXPECT_EQ(sent.header("Range"), "bytes=400-");
    EXPECT_EQ(sent.header("If-Range"), c.if_range);
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.front(), DownloadEvent{DownloadResumed{400}});
    EXPECT_EQ(events_.back(), DownloadEvent{(DownloadProgress{kSize, kSize, 0})});
    // The log counts what was transferred, 1000 - 400 = 600, whereas the progress events count the
    // whole file.
    EXPECT_EQ(log_->snapshot().back().bytes, 600u);
  }
}

TEST_F(DownloadFile, AServerThatIgnoresRangeStartsTheFileAgain) {
  write_partial(400, PartMeta{request_.url.text(), "\"old\"", std::nullopt, kSize});
  set(serve_mode("ignore"));
  // The answer is a 200 with all 1000 bytes. They have to replace the 400 on disk; appending them
  // would give 1400 bytes and a wrong digest.
  auto outcome = attempt();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(server_.requests().back().header("Range"), "bytes=400-");
  EXPECT_EQ(read_bytes(request_.dest_path), content_);
  // A resume is announced only once the server has accepted the range, not when it is requested.
  for (const auto& e : events_) EXPECT_FALSE(std::holds_alternative<DownloadResumed>(e));
}

TEST_F(DownloadFile, AnUnusablePartialAnswerDiscardsThePairAndRetriesAtOnce) {
  // In turn a wrong start, a wrong total, no header at all and a wrong unit. Each of them leaves
  // it uncertain where the bytes belong in the file.
  for (const char* range : {"bytes 0-999/1000", "bytes 400-999/2000", "", "items 400-999/1000"}) {
    write_partial(400, matching_meta());
    set(serve_range(range));
    auto outcome = attempt();
    ASSERT_FALSE(outcome) << range;
    ASSERT_TRUE(outcome.error().retry());
    const auto& r = std::get<AttemptError::Retry>(outcome.error().v);
    // A pause of zero is not the same as none: it asks for the next attempt at once. As the pair
    // is gone, that attempt starts without a Range.
    EXPECT_EQ(r.retry_after, milliseconds(0));
    EXPECT_EQ(r.error, (DownloadError{DownloadError::Network{
                           "download.blender.org", "ungültige Teilantwort (Content-Range)", true}}));
    EXPECT_FALSE(partial_exists()) << range;
    EXPECT_FALSE(sidecar_exists()) << range;
  }
  // No total is as good as the right one.
  write_partial(400, matching_meta());
  set(serve_range("bytes 400-999/*"));
  EXPECT_TRUE(attempt());
}

TEST_F(DownloadFile, StatusesDecideBetweenRetryAndFatal) {
  struct Case {
    int status;
    std::optional<std::string> retry_after;
    bool retry;
    std::optional<milliseconds> pause;
    bool files_kept;
  };
  // Seconds are capped at one minute, so "120" becomes 60'000 ms. A date is not evaluated and
  // leaves the pause open, like a missing header. 416 says the partial is of no use, so it is
  // deleted and retried at once; 204 is a success status but brings no file, so it is final.
  for (const Case& c :
       {Case{503, "120", true, milliseconds(60'000), true}, Case{503, " 7 ", true, milliseconds(7'000), true},
        Case{503, "Wed, 21 Oct 2015 07:28:00 GMT", true, std::nullopt, true},
        Case{429, "+3", true, milliseconds(3'000), true}, Case{408, std::nullopt, true, std::nullopt, true},
        Case{416, std::nullopt, true, milliseconds(0), false},
        Case{404, std::nullopt, false, std::nullopt, true},
        Case{204, std::nullopt, false, std::nullopt, true}}) {
    // Written anew for each case because 416 removes the pair.
    write_partial(400, matching_meta());
    set(serve_status(c.status, c.retry_after));
    auto outcome = attempt();
    ASSERT_FALSE(outcome) << c.status;
    EXPECT_EQ(
        outcome.error().error(),
        (DownloadError{DownloadError::Http{"download.blender.org", static_cast<std::uint16_t>(c.status)}}));
    EXPECT_EQ(outcome.error().retry(), c.retry) << c.status;
    if (c.retry) {
      EXPECT_EQ(std::get<AttemptError::Retry>(outcome.error().v).retry_after, c.pause) << c.status;
    }
    EXPECT_EQ(partial_exists(), c.files_kept) << c.status;
    EXPECT_EQ(sidecar_exists(), c.files_kept) << c.status;
  }
}

TEST_F(DownloadFile, WrongSizesEndTheDownloadAndLeaveNoPartial) {
  struct Case {
    const char* mode;
    std::uint64_t actual;
  };
  // The first size is known from the header, the second only by counting past 1000. Both are
  // final, unlike a body that merely ends early.
  for (const Case c : {Case{"wrong-length", kSize - 1}, Case{"long", kSize + 1}}) {
    set(serve_mode(c.mode));
    auto outcome = attempt();
    ASSERT_FALSE(outcome) << c.mode;
    EXPECT_FALSE(outcome.error().retry()) << c.mode;
    EXPECT_EQ(outcome.error().error(),
              (DownloadError{DownloadError::SizeMismatch{"blender", kSize, c.actual}}));
    EXPECT_FALSE(partial_exists()) << c.mode;
    EXPECT_FALSE(sidecar_exists()) << c.mode;
  }
}

TEST_F(DownloadFile, AnEarlyEndKeepsThePartialForTheNextAttempt) {
  set(serve_mode("short"));
  // The chunked body ends in an orderly way, just one byte too soon. That counts as a lost
  // connection, not as a wrong size, so it can be retried and the partial stays.
  auto outcome = attempt();
  ASSERT_FALSE(outcome);
  ASSERT_TRUE(outcome.error().retry());
  EXPECT_EQ(outcome.error().error(),
            (DownloadError{DownloadError::Network{"download.blender.org",
                                                  "Verbindung nach 999 von 1000 Bytes beendet", true}}));
  EXPECT_EQ(read_bytes(request_.part_path), content_.substr(0, 999));
  EXPECT_EQ(log_->snapshot().back().bytes, 999u);

  set(serve_mode("honour"));
  auto resumed = attempt();
  ASSERT_TRUE(resumed) << download_error_text(resumed.error().error());
  // Only the last byte is requested, but the digest must cover the 999 bytes already on disk as
  // well.
  EXPECT_EQ(server_.requests().back().header("Range"), "bytes=999-");
  EXPECT_EQ(read_bytes(request_.dest_path), content_);
}

TEST_F(DownloadFile, ATruncatedBodyIsARetryableNetworkError) {
  set(serve_mode("truncate"));
  auto outcome = attempt();
  ASSERT_FALSE(outcome);
  ASSERT_TRUE(outcome.error().retry());
  // Only the kind of error and its flag are checked here; the message is left open.
  const auto* network = std::get_if<DownloadError::Network>(&outcome.error().error().v);
  ASSERT_NE(network, nullptr);
  EXPECT_TRUE(network->retryable);
  EXPECT_TRUE(sidecar_exists());
  // What arrived before the break has reached the disk, so a later attempt can go on from byte
  // 500.
  EXPECT_EQ(read_bytes(request_.part_path), content_.substr(0, 500));
}

TEST_F(DownloadFile, ADigestMismatchRemovesBothFilesAndKeepsTheDestination) {
  // The digest has to be checked before the partial takes the destination's place, otherwise this
  // older file would be lost to a bad download.
  write_bytes(request_.dest_path, "previous");
  // The size still fits, so the digest is the only thing that can fail.
  request_.expected_sha256 = sha256_of("something else");
  auto outcome = attempt();
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(outcome.error().retry());
  const std::string text = download_error_text(outcome.error().error());
  EXPECT_EQ(text, "Prüfsumme von blender stimmt nicht (erwartet " + to_hex(sha256_of("something else")) +
                      ", erhalten " + to_hex(sha256_of(content_)) + ")");
  EXPECT_FALSE(partial_exists());
  EXPECT_FALSE(sidecar_exists());
  EXPECT_EQ(read_bytes(request_.dest_path), "previous");
}

TEST_F(DownloadFile, ACompletePartialGoesStraightToTheDigestCheck) {
  write_partial(kSize, matching_meta());
  ASSERT_TRUE(attempt());
  // With all 1000 bytes present there is nothing left to ask for; a range starting at 1000 would
  // only bring a 416. The digest is still checked before the file is moved.
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(log_->snapshot().empty());
  EXPECT_EQ(read_bytes(request_.dest_path), content_);
}

TEST_F(DownloadFile, APartialThatDoesNotFitIsDiscardedBeforeTheRequest) {
  struct Case {
    std::size_t length;
    PartMeta meta;
  };
  const std::string other = "https://download.blender.org/other";
  // In turn another URL, another expected size and a file longer than expected. The first has the
  // full length, so a check of the length alone would accept it.
  for (const Case& c : {Case{kSize, PartMeta{other, std::nullopt, std::nullopt, kSize}},
                        Case{400, PartMeta{request_.url.text(), std::nullopt, std::nullopt, kSize + 1}},
                        Case{kSize + 5, PartMeta{request_.url.text(), std::nullopt, std::nullopt, kSize}}}) {
    // The filler differs from the real content, so reusing even part of it would show up in the
    // comparison below.
    std::string bytes(c.length, 'z');
    write_bytes(request_.part_path, bytes);
    write_bytes(part_meta_path(request_.part_path), part_meta_to_json(c.meta));
    ASSERT_TRUE(attempt());
    EXPECT_EQ(server_.requests().back().header("Range"), "");
    EXPECT_EQ(read_bytes(request_.dest_path), content_);
  }
}

TEST_F(DownloadFile, AFreshStartWritesTheCompactSidecar) {
  set(serve_mode("short"));
  // The attempt has to fail, as a successful one removes the sidecar.
  ASSERT_FALSE(attempt());
  // Compared byte for byte: the order of the keys and the absence of blanks are part of the
  // format, and the quotes that belong to the ETag are escaped.
  EXPECT_EQ(read_bytes(part_meta_path(request_.part_path)),
            "{\"url\":\"https://download.blender.org/file\",\"etag\":\"\\\"v1\\\"\","
            "\"lastModified\":\"Tue, 01 Oct 2024 10:00:00 GMT\",\"expectedSize\":1000}");
}

TEST_F(DownloadFile, CancellingDuringTheBodyKeepsThePairForAResume) {
  set(serve_mode("stall"));
  // This callback cancels at the first progress event, while the server holds back the rest, so
  // the cancellation falls into the middle of the body. It records nothing, which leaves events_
  // empty for the check of the resumed attempt.
  auto outcome = download_file(
      clients_, request_,
      [this](const DownloadEvent& e) {
        if (std::holds_alternative<DownloadProgress>(e)) token_.cancel();
      },
      token_);
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(outcome.error().retry());
  EXPECT_EQ(outcome.error().error(), DownloadError{Cancelled{}});
  EXPECT_TRUE(sidecar_exists());
  const auto kept = std::filesystem::file_size(request_.part_path);
  EXPECT_GT(kept, 0u);

  // A cancelled token would end the next attempt as well, so a fresh one takes its place.
  token_ = CancellationToken();
  set(serve_mode("honour"));
  ASSERT_TRUE(attempt());
  // The resume starts at the length actually found on disk, whatever the first attempt managed to
  // write.
  EXPECT_EQ(events_.front(), DownloadEvent{DownloadResumed{kept}});
  EXPECT_EQ(read_bytes(request_.dest_path), content_);
}

// --- The retry loop -------------------------------------------------------------------

TEST_F(DownloadFile, RetriesUseTheRequestsPausesAndEndWithTheLastError) {
  struct Case {
    std::uint32_t max_attempts;
    std::vector<milliseconds> delays;
    std::vector<std::uint64_t> announced;  // delay_ms of each Retrying event
  };
  set(serve_status(500));
  // When there are fewer delays than retries the last one repeats, so {2} gives 2 and 2 for three
  // attempts. An empty list falls back to 1000 ms, and a limit of 0 still makes one attempt.
  for (const Case& c :
       {Case{4, {milliseconds(1), milliseconds(4), milliseconds(15)}, {1, 4, 15}},
        Case{3, {milliseconds(2)}, {2, 2}}, Case{0, {milliseconds(1)}, {}}, Case{2, {}, {1000}}}) {
    events_.clear();
    request_.max_attempts = c.max_attempts;
    request_.retry_delays = c.delays;
    // The server counts over the whole test, so each case looks at the difference.
    const std::size_t before = server_.request_count();
    auto outcome = download_with_retry(
        clients_, request_, [this](const DownloadEvent& e) { events_.push_back(e); }, token_);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), (DownloadError{DownloadError::Http{"download.blender.org", 500}}));
    const std::uint32_t limit = std::max<std::uint32_t>(c.max_attempts, 1);
    EXPECT_EQ(server_.request_count() - before, limit);

    std::vector<DownloadEvent> expected{DownloadStarted{kSize}};
    for (std::size_t i = 0; i < c.announced.size(); ++i) {
      // The event names the attempt about to start: the first retry is number 2. With n attempts
      // there are n - 1 such events, since the last failure is returned instead of announced.
      expected.push_back(DownloadRetrying{static_cast<std::uint32_t>(i + 2), limit, c.announced[i],
                                          "HTTP-Status 500 von download.blender.org"});
    }
    EXPECT_EQ(events_, expected);
  }
}

TEST_F(DownloadFile, ARetryAfterOfZeroRetriesAtOnce) {
  set(serve_status(503, "0"));
  request_.max_attempts = 2;
  // The server's zero has to win over this delay; otherwise the event would announce 60000 ms and
  // the test would wait a minute.
  request_.retry_delays = {milliseconds(60'000)};
  auto outcome = download_with_retry(
      clients_, request_, [this](const DownloadEvent& e) { events_.push_back(e); }, token_);
  ASSERT_FALSE(outcome);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(std::get<DownloadRetrying>(events_[1]).delay_ms, 0u);
}

TEST_F(DownloadFile, ACancelledTokenEndsTheLoopWithoutARequest) {
  token_.cancel();
  request_.max_attempts = 4;
  // The token is looked at before the first request, and an empty callback is accepted.
  auto outcome = download_with_retry(clients_, request_, {}, token_);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), DownloadError{Cancelled{}});
  EXPECT_EQ(server_.request_count(), 0u);
}

// --- Header values ----------------------------------------------------------------------

TEST(HeaderValues, ParseHeaderU64) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<std::uint64_t> value;
  };
  // Blanks around the number and a leading '+' are accepted. One above the 64-bit maximum gives no
  // value instead of wrapping to 0, and a missing header is treated like an unreadable one.
  for (const Case& c : {Case{"120", 120}, Case{"  120 ", 120}, Case{"+120", 120},
                        Case{"\xc2\xa0"
                             "7\t",
                             7},
                        Case{"18446744073709551615", UINT64_MAX}, Case{"18446744073709551616", std::nullopt},
                        Case{"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt}, Case{"-1", std::nullopt},
                        Case{"1.5", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                        Case{std::nullopt, std::nullopt}}) {
    EXPECT_EQ(parse_header_u64(c.text), c.value) << (c.text ? *c.text : "<none>");
  }
  // The content length is read more strictly: the leading blank that parse_header_u64 accepts is
  // refused here.
  EXPECT_EQ(parse_content_length(" 5"), std::nullopt);
  EXPECT_EQ(parse_content_length("5"), 5u);
}

TEST(HeaderValues, ParseContentRange) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<ContentRange> range;
  };
  // The result holds only the start and the total. A total that cannot be read counts as unknown,
  // but the '/' must be there, as must the '-' between start and end. Blanks are tolerated around
  // the parts, while the unit has to be "bytes" in lower case.
  for (const Case& c :
       {Case{"bytes 500-999/1000", ContentRange{500, 1000}},
        Case{"bytes 500-999/*", ContentRange{500, std::nullopt}},
        Case{"bytes 500-999/abc", ContentRange{500, std::nullopt}},
        Case{"bytes500-999/1000", ContentRange{500, 1000}},
        Case{" bytes  500 -999/ 1000 ", ContentRange{500, 1000}}, Case{"bytes 0-0/1", ContentRange{0, 1}},
        Case{"bytes */1000", std::nullopt}, Case{"bytes 500/1000", std::nullopt},
        Case{"items 0-1/2", std::nullopt}, Case{"Bytes 0-1/2", std::nullopt}, Case{"bytes", std::nullopt},
        Case{"bytes 5-9", std::nullopt}, Case{std::nullopt, std::nullopt}}) {
    EXPECT_EQ(parse_content_range(c.text), c.range) << (c.text ? *c.text : "<none>");
  }
}

}  // namespace
}  // namespace veltro
