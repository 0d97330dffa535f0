/*
 * Checks how send_request and the clients behind it handle headers, redirects, timeouts,
 * certificates and name lookup, and how failures become a DownloadError. The fixture tests send
 * real requests to one HTTPS test server that lives as long as the suite, while the plain tests at
 * the end call the redirect, lookup and error mapping functions directly. Since the server's
 * request count runs on from test to test, a test that must prove that nothing was sent compares
 * the count before and after. The log is new for each test, so its entries can be counted from
 * zero.
 */
#include "download/http_client.hpp"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cstdlib>

#include "core/download/test_server.hpp"
#include "core/temp_dir.hpp"
#include "error/convert.hpp"

namespace veltro {
namespace {

using test::TestHttpsServer;

// A text that does not parse marks the test as failed and yields an empty Url, so the caller goes
// on without touching a missing value.
Url url(std::string_view text) {
  auto parsed = parse_url(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Url{};
}

SharedDownloadPolicy builtin_policy() {
  return std::make_shared<const DownloadPolicy>(builtin_download_policy());
}

// Null when the error holds another alternative, so tests assert on the pointer before they read
// through it.
const DownloadError::Network* network_of(const DownloadError& error) {
  return std::get_if<DownloadError::Network>(&error.v);
}

// One server for the whole suite's routes; each test gets a fresh log.
class HttpClientServer : public ::testing::Test {
 protected:
  // The routes are registered before start(), and the pointer is static because gtest calls this
  // once per suite, without a fixture object.
  static void SetUpTestSuite() {
    server_ = new TestHttpsServer();
    auto& r = server_->routes();
    r.Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("agent=" + req.get_header_value("User-Agent"), "text/plain");
    });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    // /hop/N answers with a redirect to /hop/N-1; /hop/0 with the body.
    r.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The route's pattern admits digits only, so the capture is never empty or text. /hop/2
      // leads to /hop/1, then /hop/0, which makes three requests and two redirects.
      const int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("arrived", "text/plain");
        return;
      }
      res.set_redirect("/hop/" + std::to_string(n - 1), 302);
    });
    // The target arrives percent-decoded and is sent as the Location unchanged, so a test can
    // redirect to any URL, even one the client has to refuse.
    r.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("target"), 302);
    });
    // Sends one byte and then goes quiet for up to 100 * 20 ms = 2 s, longer than the read timeout
    // of the stall test. Polling stopping() keeps the server's shutdown from waiting for the full
    // time.
    r.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        sink.write("x", 1);
        for (int i = 0; i < 100 && !server_->stopping(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sink.done();
        return true;
      });
    });
    server_->start();
  }
  // The pointer is cleared as well as deleted, since a derived fixture runs the same set-up again
  // for its own suite.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    log_ = std::make_shared<RequestLog>(dir_.path() / "network-log.json");
    clients_ = server_->clients(builtin_policy(), log_);
  }

  // The body of a request that is expected to succeed.
  std::string body_of(tl::expected<HttpResponse, DownloadError> response) {
    EXPECT_TRUE(response) << (response ? "" : download_error_text(response.error()));
    if (!response) return {};
    std::string body;
    while (true) {
      // There are three outcomes: an error, an empty optional at the end of the body, or a piece
      // of data. An error marks the test as failed and the part read so far is returned; hence the
      // two dereferences when appending.
      auto chunk = response->next_chunk();
      EXPECT_TRUE(chunk);
      if (!chunk || !*chunk) break;
      body.append(**chunk);
    }
    return body;
  }

  static TestHttpsServer* server_;
  test::TempDir dir_;
  std::shared_ptr<RequestLog> log_;
  HttpClients clients_;
};

TestHttpsServer* HttpClientServer::server_ = nullptr;

TEST_F(HttpClientServer, GetSendsTheUserAgentAndLogsTheStatus) {
  const std::string body = body_of(send_request(clients_, url("https://download.blender.org/ok"), {}, false,
                                                RequestPurpose::ProgramDownload));
  EXPECT_EQ(body, "agent=VeltroStudio/0.0.0-test");
  const auto entries = log_->snapshot();
  // Although body_of has read the body to its end, there is one entry and its size is 0:
  // send_request logs the status, not the length.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].host, "download.blender.org");
  EXPECT_EQ(entries[0].status, 200);
  EXPECT_EQ(entries[0].bytes, 0u);
  EXPECT_EQ(entries[0].purpose, RequestPurpose::ProgramDownload);
}

TEST_F(HttpClientServer, ANotFoundIsAResponseNotAnError) {
  auto response =
      send_request(clients_, url("https://download.blender.org/missing"), {}, true, RequestPurpose::Catalog);
  ASSERT_TRUE(response);
  // An HTTP error status still counts as an answer, so the caller has to look at status() itself;
  // the log records it like a 200.
  EXPECT_EQ(response->status(), 404);
  ASSERT_EQ(log_->snapshot().size(), 1u);
  EXPECT_EQ(log_->snapshot()[0].status, 404);
}

TEST_F(HttpClientServer, ProxyVariablesOfTheEnvironmentAreIgnored) {
  ::setenv("https_proxy", "http://127.0.0.1:1", 1);
  ::setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
  // The variables point at a port where no proxy is expected, so a request that used them would
  // not bring back the agent text. body_of does not leave the test on failure, so the variables
  // are always removed again before the next test.
  const std::string body = body_of(
      send_request(clients_, url("https://download.blender.org/ok"), {}, true, RequestPurpose::Catalog));
  ::unsetenv("https_proxy");
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("ALL_PROXY");
  EXPECT_EQ(body, "agent=VeltroStudio/0.0.0-test");
}

TEST_F(HttpClientServer, ExtraHeadersAreSentAndBadOnesRefused) {
  auto sent = send_request(clients_, url("https://download.blender.org/ok"), {{"Range", "bytes=3-"}}, false,
                           RequestPurpose::ProgramDownload);
  ASSERT_TRUE(sent);
  EXPECT_EQ(server_->requests().back().header("Range"), "bytes=3-");

  // The line break in the value would start a second header, X-B, on the wire. The error is not
  // retryable, as the same header would be refused again.
  auto refused = send_request(clients_, url("https://download.blender.org/ok"), {{"X-A", "a\r\nX-B: b"}},
                              false, RequestPurpose::ProgramDownload);
  ASSERT_FALSE(refused);
  ASSERT_NE(network_of(refused.error()), nullptr);
  EXPECT_FALSE(network_of(refused.error())->retryable);
}

TEST_F(HttpClientServer, ARefusedUrlIsNeitherSentNorLogged) {
  const std::size_t before = server_->request_count();
  // One URL for each reason: a port other than the default, plain http, and a host that is not on
  // the list.
  for (const char* text : {"https://download.blender.org:8443/ok", "http://download.blender.org/ok",
                           "https://elsewhere.example.net/ok"}) {
    auto response = send_request(clients_, url(text), {}, false, RequestPurpose::ProgramDownload);
    EXPECT_FALSE(response) << text;
  }
  EXPECT_EQ(server_->request_count(), before);
  EXPECT_TRUE(log_->snapshot().empty());
}

TEST_F(HttpClientServer, NineRedirectsAreFollowedTheTenthIsRefused) {
  // /hop/9 takes ten requests, /hop/9 down to /hop/0, joined by nine redirects.
  EXPECT_EQ(body_of(send_request(clients_, url("https://download.blender.org/hop/9"), {}, true,
                                 RequestPurpose::Catalog)),
            "arrived");

  // Here /hop/1 is the tenth request, and its redirect to /hop/0 would be the eleventh.
  auto too_many =
      send_request(clients_, url("https://download.blender.org/hop/10"), {}, true, RequestPurpose::Catalog);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(
      too_many.error(),
      (DownloadError{DownloadError::Network{"download.blender.org", "zu viele Weiterleitungen", false}}));
  // The log gets one entry per send_request, not one per hop. The second has no status because the
  // chain ended in an error.
  ASSERT_EQ(log_->snapshot().size(), 2u);
  EXPECT_EQ(log_->snapshot()[1].status, std::nullopt);
}

// Where a redirect from a host may lead, on the normal and the strict client.
struct RedirectCase {
  const char* name;
  const char* origin;  // the host of the first request
  const char* target;  // the Location
  bool strict;
  std::optional<DownloadError> error;  // none: followed to "arrived"
};

// Inherits the static set-up, so gtest starts a separate server for this suite; the shared pointer
// works because suites run one after another.
class RedirectRule : public HttpClientServer, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectRule, IsJudgedOnEveryHop) {
  const RedirectCase& c = GetParam();
  // The target is encoded so that its own ? and & stay inside the parameter. Otherwise a target
  // with a query could be split into further parameters of /to.
  const std::string start =
      std::string("https://") + c.origin + "/to?target=" + httplib::detail::encode_query_param(c.target);
  const std::size_t before = server_->request_count();
  auto response = send_request(clients_, url(start), {}, c.strict, RequestPurpose::ProgramDownload);
  // No expected error means that the redirect is followed to /hop/0 on the target host, which the
  // same test server answers.
  if (!c.error) {
    EXPECT_EQ(body_of(std::move(response)), "arrived");
    return;
  }
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), *c.error) << download_error_text(response.error());
  // A refused hop never reaches the server.
  EXPECT_EQ(server_->request_count(), before + 1);
}

// The error's host is the one first asked, while the message names the redirect target whose
// address was refused.
const DownloadError kMirrorPrivate{DownloadError::Network{
    "download.kde.org", "Verbindung fehlgeschlagen: intern.example.net zeigt auf keine öffentliche Adresse",
    true}};

// Hosts on the list may redirect to one another on either client. Only a chain that starts at the
// mirror host may leave the list, only on the normal client, and then only to a public host on the
// default port, not to an IP literal. An InsecureUrl error carries the URL without its query and
// credentials, so ?secret=1 and user:pw@ do not end up in error texts.
INSTANTIATE_TEST_SUITE_P(
    Hops, RedirectRule,
    ::testing::Values(
        RedirectCase{"AllowedToAllowed", "download.blender.org", "https://inkscape.org/hop/0", true,
                     std::nullopt},
        RedirectCase{"AllowedToOtherHost", "download.blender.org", "https://mirror.example.net/hop/0", false,
                     DownloadError{DownloadError::HostNotAllowed{"mirror.example.net"}}},
        RedirectCase{"MirrorOnNormalClient", "download.kde.org", "https://mirror.example.net/hop/0", false,
                     std::nullopt},
        RedirectCase{"MirrorOnStrictClient", "download.kde.org", "https://mirror.example.net/hop/0", true,
                     DownloadError{DownloadError::HostNotAllowed{"mirror.example.net"}}},
        RedirectCase{"ToHttp", "download.blender.org", "http://inkscape.org/hop/0?secret=1", false,
                     DownloadError{DownloadError::InsecureUrl{"http://inkscape.org/hop/0"}}},
        RedirectCase{"ToCredentials", "download.kde.org", "https://user:pw@mirror.example.net/hop/0", false,
                     DownloadError{DownloadError::InsecureUrl{"https://mirror.example.net/hop/0"}}},
        RedirectCase{"ToAnotherPort", "download.blender.org", "https://inkscape.org:8443/hop/0", true,
                     DownloadError{DownloadError::HostNotAllowed{"inkscape.org:8443"}}},
        RedirectCase{"MirrorToAnotherPort", "download.kde.org", "https://mirror.example.net:8443/hop/0",
                     false, DownloadError{DownloadError::HostNotAllowed{"mirror.example.net:8443"}}},
        RedirectCase{"MirrorToAnIpLiteral", "download.kde.org", "https://127.0.0.1/hop/0", false,
                     DownloadError{DownloadError::HostNotAllowed{"127.0.0.1"}}},
        RedirectCase{"MirrorToPrivateAddress", "download.kde.org", "https://intern.example.net/hop/0", false,
                     kMirrorPrivate}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientServer, AStalledBodyEndsInARetryableTimeout) {
  // Separate clients with a 300 ms timeout; the route stays quiet for up to 2 s, so the timeout
  // comes first.
  auto clients = server_->clients(builtin_policy(), log_, std::chrono::milliseconds(300));
  auto response = send_request(clients, url("https://download.blender.org/stall"), {}, false,
                               RequestPurpose::ProgramDownload);
  ASSERT_TRUE(response);
  auto first = response->next_chunk();
  // Checks both layers: no error, and not yet the end of the body. The headers and the first byte
  // arrive in time, so the timeout hits in the middle of a body.
  ASSERT_TRUE(first && *first);
  auto stalled = response->next_chunk();
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, HttpFailure::Kind::Timeout);
  const auto error = download_error_from_http("download.blender.org", stalled.error());
  ASSERT_NE(network_of(error), nullptr);
  EXPECT_TRUE(network_of(error)->retryable);
}

TEST_F(HttpClientServer, ACancelledTokenEndsTheBodyWait) {
  auto response = send_request(clients_, url("https://download.blender.org/stall"), {}, false,
                               RequestPurpose::ProgramDownload);
  ASSERT_TRUE(response);
  CancellationToken token;
  // The token is still unset here, so the first byte comes through; the second call then finds it
  // cancelled while the server is quiet.
  ASSERT_TRUE(response->next_chunk(&token));
  token.cancel();
  auto cancelled = response->next_chunk(&token);
  ASSERT_FALSE(cancelled);
  // Cancellation becomes its own error rather than a Network one, and the host passed in does not
  // appear in it.
  EXPECT_EQ(download_error_from_http("h", cancelled.error()), DownloadError{Cancelled{}});
}

TEST_F(HttpClientServer, AnUntrustedCertificateIsARetryableConnectionFailure) {
  auto options = server_->client_options();
  TestHttpsServer other;  // a different self-signed certificate
  // The second server is never started; it only supplies a root that does not vouch for the
  // certificate of the server being asked. The handshake fails, so no status is logged.
  options.ca_pem = other.ca_pem();
  auto clients = build_http_clients("VeltroStudio/0.0.0-test", builtin_policy(), log_, options);
  ASSERT_TRUE(clients);
  auto response =
      send_request(*clients, url("https://download.blender.org/ok"), {}, false, RequestPurpose::Catalog);
  ASSERT_FALSE(response);
  ASSERT_NE(network_of(response.error()), nullptr);
  EXPECT_TRUE(network_of(response.error())->retryable);
  EXPECT_EQ(network_of(response.error())->failure, NetworkFailure::Tls);
  EXPECT_EQ(log_->snapshot().back().status, std::nullopt);
}

// Offline: the name does not resolve. The error keeps the resolver's text for
// the log; what the user reads (the page's error and the retry reason) is German.
TEST_F(HttpClientServer, ANameThatDoesNotResolveIsSaidInGermanAndSendsNothing) {
  auto options = server_->client_options();
  // Replaces name lookup for these clients, so the test gives the same result with or without a
  // network.
  options.resolve = [](const std::string&) -> tl::expected<std::vector<IpAddress>, ResolveError> {
    return tl::unexpected(ResolveError{EAI_NONAME, "Name or service not known"});
  };
  auto clients = build_http_clients("VeltroStudio/0.0.0-test", builtin_policy(), log_, options);
  ASSERT_TRUE(clients);
  const std::size_t before = server_->request_count();
  auto response =
      send_request(*clients, url("https://download.blender.org/ok"), {}, false, RequestPurpose::ProgramDownload);
  ASSERT_FALSE(response);
  const auto* network = network_of(response.error());
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(network->failure, NetworkFailure::HostNotFound);
  EXPECT_TRUE(network->retryable);
  EXPECT_EQ(network->message, "Verbindung fehlgeschlagen: Name or service not known");
  EXPECT_EQ(server_->request_count(), before);
  EXPECT_EQ(download_error_text(response.error()),
            "Netzwerkfehler bei download.blender.org: Der Server ließ sich nicht finden (keine Verbindung?)");
  // The JSON takes its message from the failure kind, just like the page text, so the resolver's
  // English wording stays in network->message alone.
  EXPECT_EQ(serialize_app_error(app_error_from_download(response.error())),
            R"j({"kind":"network","host":"download.blender.org","message":"Der Server ließ sich nicht finden (keine Verbindung?)","retryable":true})j");
}

TEST(NetworkFailureOfResolver, ReadsTheResolversCode) {
  struct Case {
    int code;
    NetworkFailure failure;
  };
  // Code 0 stands for a refusal by the client's own address rule, where the resolver itself
  // reported no error. An unknown name and a temporary lookup failure both read as host not found;
  // other codes count as a failure of the resolver.
  for (const Case c : {Case{0, NetworkFailure::Own}, Case{EAI_NONAME, NetworkFailure::HostNotFound},
                       Case{EAI_AGAIN, NetworkFailure::HostNotFound}, Case{EAI_FAIL, NetworkFailure::ResolverFailed},
                       Case{EAI_MEMORY, NetworkFailure::ResolverFailed}}) {
    EXPECT_EQ(network_failure_of_resolver(c.code), c.failure) << c.code;
  }
}

TEST_F(HttpClientServer, AConnectTargetTheAddressRuleRefusesGetsNoPacket) {
  auto options = server_->client_options();
  // The test server sits on a loopback address, which the other tests' options admit. With the
  // public-only rule the connection is refused although the host name is on the list, so being
  // listed does not exempt a host from the check at connect time.
  options.address_allowed = [](const IpAddress& address) {
    return is_public_ip(address);
  };  // production rule
  auto clients = build_http_clients("VeltroStudio/0.0.0-test", builtin_policy(), log_, options);
  ASSERT_TRUE(clients);
  const std::size_t before = server_->request_count();
  auto response =
      send_request(*clients, url("https://download.blender.org/ok"), {}, false, RequestPurpose::Catalog);
  ASSERT_FALSE(response);
  ASSERT_NE(network_of(response.error()), nullptr);
  EXPECT_NE(network_of(response.error())->message.find("127.0.0.1 nicht erlaubt"), std::string::npos);
  EXPECT_EQ(server_->request_count(), before);
}

// --- Without a server -------------------------------------------------------------------

TEST(HttpClientBuild, RefusesControlCharactersInTheUserAgent) {
  auto policy = builtin_policy();
  // A tab is accepted, although it is a control character; CR, LF and DEL are refused below.
  EXPECT_TRUE(build_http_client("VeltroStudio/1.2.3\tx", policy, false));
  for (const char* agent : {"VeltroStudio/1\r\nX: y", "VeltroStudio/1\x7f"}) {
    auto built = build_http_client(agent, policy, false);
    ASSERT_FALSE(built);
    ASSERT_NE(network_of(built.error()), nullptr);
    // The host is empty because building the client fails before any URL is known.
    EXPECT_EQ(network_of(built.error())->host, "");
    EXPECT_FALSE(network_of(built.error())->retryable);
  }
  EXPECT_EQ(user_agent_for("1.4.0-beta.1"), "VeltroStudio/1.4.0-beta.1");
}

TEST(HttpClientBuild, BothClientsShareAgentPolicyAndLog) {
  auto policy = builtin_policy();
  // No request is sent in this test, so the log's path need not exist.
  auto log = std::make_shared<RequestLog>("/nonexistent/network-log.json");
  auto clients = build_http_clients("VeltroStudio/2.0.0", policy, log);
  ASSERT_TRUE(clients);
  EXPECT_FALSE(clients->client->strict());
  EXPECT_TRUE(clients->strict_client->strict());
  EXPECT_EQ(clients->client->user_agent(), "VeltroStudio/2.0.0");
  EXPECT_EQ(clients->strict_client->user_agent(), "VeltroStudio/2.0.0");
  EXPECT_EQ(clients->policy, policy);
  // Shared pointers compare by address, so this proves that it is the same log, not an equal copy.
  EXPECT_EQ(clients->log, log);
  EXPECT_EQ(clients->client->options().read_timeout, kReadTimeout);
  EXPECT_EQ(clients->client->options().connect_timeout, kConnectTimeout);
}

TEST(CheckRedirect, StopsAtTheTenthRequestedUrl) {
  const DownloadPolicy policy = builtin_download_policy();
  // The chain holds the URLs already requested. With nine of them the next is the tenth and is
  // allowed; with ten it is refused.
  std::vector<Url> chain(9, url("https://download.blender.org/a"));
  EXPECT_TRUE(check_redirect(policy, true, url("https://download.blender.org/b"), chain));
  chain.push_back(url("https://download.blender.org/a"));
  // This host is a permitted target, so the refusal can only come from the chain's length. The
  // error names the host of the next hop, not the start.
  EXPECT_EQ(check_redirect(policy, true, url("https://inkscape.org/b"), chain).error(),
            (DownloadError{DownloadError::Network{"inkscape.org", "zu viele Weiterleitungen", false}}));
}

TEST(CheckRedirect, TheMirrorRuleFollowsTheFirstHostOfTheChain) {
  const DownloadPolicy policy = builtin_download_policy();
  // Started on the mirror host: every later hop may go to any public host.
  const std::vector<Url> from_mirror{url("https://download.kde.org/a"), url("https://mirror.example.net/b")};
  // On the normal client the first URL of the chain decides, not the one that sent the redirect:
  // the last hop here is a host off the list and may still redirect further.
  EXPECT_TRUE(check_redirect(policy, false, url("https://other.example.org/c"), from_mirror));
  // Passed through the mirror host from elsewhere: the first host's rule.
  const std::vector<Url> via_mirror{url("https://download.blender.org/a"), url("https://download.kde.org/b")};
  // The redirect comes straight from the mirror host, yet it is refused, because the chain began
  // at a host without that freedom.
  EXPECT_EQ(check_redirect(policy, false, url("https://other.example.org/c"), via_mirror).error(),
            DownloadError{DownloadError::HostNotAllowed{"other.example.org"}});
}

TEST(DownloadErrorFromHttp, MapsKindsToTheRetryFlag) {
  struct Case {
    HttpFailure::Kind kind;
    bool retryable;
  };
  for (const Case c : {Case{HttpFailure::Kind::Timeout, true}, Case{HttpFailure::Kind::Connect, true},
                       Case{HttpFailure::Kind::Send, true}, Case{HttpFailure::Kind::Body, true},
                       Case{HttpFailure::Kind::Build, false}, Case{HttpFailure::Kind::Redirect, false},
                       Case{HttpFailure::Kind::Other, false}}) {
    // The outer text and its causes are joined by ": " in order, from the outside in. The empty
    // last field means that no redirect rule supplied an error of its own, so even the Redirect
    // kind becomes a Network error here.
    const HttpFailure f{c.kind, "outer", {"middle", "inner"}, std::nullopt};
    EXPECT_EQ(download_error_from_http("h.example.net", f),
              (DownloadError{DownloadError::Network{"h.example.net", "outer: middle: inner", c.retryable}}));
  }
}

TEST(DownloadErrorFromHttp, ABlockedRedirectGivesItsOwnError) {
  const auto blocked = [](DownloadError inner) {
    // The inner error travels inside the HttpFailure, which is how a refusal made during a
    // redirect reaches the caller with its own type.
    HttpFailure f{HttpFailure::Kind::Redirect, "refused", {}, std::move(inner)};
    return download_error_from_http("origin.example.net", f);
  };
  const DownloadError host{DownloadError::HostNotAllowed{"x.example.net"}};
  const DownloadError insecure{DownloadError::InsecureUrl{"http://x.example.net/"}};
  const DownloadError network{DownloadError::Network{"x", "zu viele Weiterleitungen", false}};
  EXPECT_EQ(blocked(host), host);
  EXPECT_EQ(blocked(insecure), insecure);
  EXPECT_EQ(blocked(network), network);
  // Only the three kinds above pass through unchanged. An inner error that a redirect check would
  // not give, such as TooLarge, is replaced by HostNotAllowed for the host first asked.
  EXPECT_EQ(blocked(DownloadError{DownloadError::TooLarge{1}}),
            DownloadError{DownloadError::HostNotAllowed{"origin.example.net"}});
}

TEST(LookupHostAddresses, ListedNamesKeepEveryAddressOthersOnlyAdmittedOnes) {
  // One private and one public address, so filtering shows in the result.
  const Ipv4Address priv{{10, 0, 0, 5}}, pub{{8, 8, 8, 8}};
  const HostResolver resolve = [&](const std::string&) -> tl::expected<std::vector<IpAddress>, ResolveError> {
    return std::vector<IpAddress>{priv, pub};
  };
  const auto rule = [](const IpAddress& a) { return is_public_ip(a); };
  const std::vector<std::string> listed{"download.kde.org"};

  // The name is matched without regard to case. A listed name keeps its private address at this
  // stage; the next lookup, of a name off the list, drops it.
  EXPECT_EQ(*lookup_host_addresses("Download.KDE.org", listed, resolve, rule),
            (std::vector<IpAddress>{priv, pub}));
  EXPECT_EQ(*lookup_host_addresses("mirror.example.net", listed, resolve, rule),
            (std::vector<IpAddress>{pub}));

  const HostResolver only_private =
      [&](const std::string&) -> tl::expected<std::vector<IpAddress>, ResolveError> {
    return std::vector<IpAddress>{priv};
  };
  // When the filter leaves nothing, the lookup fails rather than returning an empty list. Its code
  // is 0, which marks the client's own refusal, and the name in the message is in lower case.
  EXPECT_EQ(lookup_host_addresses("Mirror.Example.net", listed, only_private, rule).error(),
            (ResolveError{0, "mirror.example.net zeigt auf keine öffentliche Adresse"}));
  // A literal is its own address; the resolver is not asked.
  const HostResolver never = [](const std::string&) -> tl::expected<std::vector<IpAddress>, ResolveError> {
    ADD_FAILURE();
    return tl::unexpected(ResolveError{0, "asked"});
  };
  // The literal still has to pass the address rule, and a loopback address does not.
  EXPECT_FALSE(lookup_host_addresses("127.0.0.1", listed, never, rule));
  const HostResolver failing = [](const std::string&) -> tl::expected<std::vector<IpAddress>, ResolveError> {
    return tl::unexpected(ResolveError{EAI_NONAME, "Name or service not known"});
  };
  // A resolver error passes through with its code and text, so the code can still be sorted into a
  // failure kind afterwards.
  EXPECT_EQ(lookup_host_addresses("x.example.net", listed, failing, rule).error(),
            (ResolveError{EAI_NONAME, "Name or service not known"}));
}

}  // namespace
}  // namespace veltro
