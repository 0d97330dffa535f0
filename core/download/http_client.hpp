#pragma once

// The one place the core speaks HTTP. Two HTTPS clients live for the whole
// process: the normal one (mirror redirects allowed from the one host that
// has them) and the strict one (every redirect target must be on the allowed
// list). Both resolve names themselves, hand only approved addresses to the
// transfer and refuse every other address again when a socket is opened, so a
// blocked address never receives a packet. Redirects are followed here, hop by
// hop, each judged by the download policy.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "download/policy.hpp"
#include "download/request_log.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"

namespace veltro {

inline constexpr std::chrono::milliseconds kConnectTimeout{15'000};
inline constexpr std::chrono::milliseconds kReadTimeout{60'000};
// Counting the first URL: at most 9 redirects are followed.
inline constexpr std::size_t kMaxRequestedUrls = 10;

// "VeltroStudio/{version}".
std::string user_agent_for(std::string_view app_version);

// A failed name lookup: getaddrinfo's code (0 for a failure of our own, whose
// message is then German) and the resolver's own text.
struct ResolveError {
  int code = 0;
  std::string message;
  bool operator==(const ResolveError&) const = default;
};

// Looks a host name up.
using HostResolver =
    std::function<tl::expected<std::vector<IpAddress>, ResolveError>(const std::string& host)>;

// The operating system's resolver (getaddrinfo), addresses in its order,
// duplicates removed.
tl::expected<std::vector<IpAddress>, ResolveError> system_resolve(const std::string& host);

// What kind of failure a resolver code means for the user.
NetworkFailure network_failure_of_resolver(int code);

// Everything about a client that is not the policy. Production uses the
// defaults; only tests change them.
struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  // The wait for the response head (from the start of the request) and every
  // later wait for the next piece of the body.
  std::chrono::milliseconds read_timeout = kReadTimeout;
  // Which addresses a host off the allowed list may connect to. Defaults to
  // is_public_ip; production never admits loopback.
  std::function<bool(const IpAddress&)> address_allowed;
  // Name resolution; defaults to system_resolve.
  HostResolver resolve;
  // Tests only: "IP:PORT" every connection goes to instead of host:443. The
  // URL rules, SNI and the certificate check stay those of the real name;
  // the address must still pass `address_allowed`.
  std::optional<std::string> connect_to;
  // Tests only: PEM certificates trusted instead of the system store.
  std::optional<std::string> ca_pem;
};

// A failure of the HTTP machinery, classified the way the retry rules need.
struct HttpFailure {
  enum class Kind : std::uint8_t {
    Build,      // the request could not be made (bad URL, refused scheme, bad header)
    Connect,    // resolution, TCP connection or TLS handshake failed
    Timeout,    // connect or read time-out
    Send,       // sending the request failed
    Body,       // reading the response failed or it ended early
    Redirect,   // a redirect the machinery could not follow (no usable Location)
    Cancelled,  // the caller's token fired
    Other,
  };
  Kind kind = Kind::Other;
  std::string text;                 // the failure's own text
  std::vector<std::string> causes;  // underlying causes, outermost first
  // Set when the redirect policy refused a hop; download_error_from_http
  // hands this error back unchanged.
  std::optional<DownloadError> blocked_redirect;
  // Read from the system's code when text and causes are the system's words.
  NetworkFailure failure = NetworkFailure::Own;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One HTTPS client: user agent, policy, strict flag, time-outs and the
// resolver rules. Immutable after the build; safe to share between threads
// (every request has its own transfer state).
class HttpClient {
 public:
  struct Config;
  explicit HttpClient(std::shared_ptr<const Config> config);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  bool strict() const;
  const std::string& user_agent() const;
  const DownloadPolicy& policy() const;
  const HttpClientOptions& options() const;

  const Config& config() const { return *config_; }

 private:
  std::shared_ptr<const Config> config_;
};

using SharedHttpClient = std::shared_ptr<const HttpClient>;

// A response whose head has arrived; the body is read piece by piece. Owns
// its transfer: dropping it closes the connection.
class HttpResponse {
 public:
  struct Transfer;
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  std::uint16_t status() const;
  // The URL that answered (after redirects).
  const Url& url() const;
  // All header lines of the final response, in order, names as sent.
  const HttpHeaders& headers() const;
  // The first value of the header (name compared without case), when it
  // exists and holds only visible ASCII and tabs.
  std::optional<std::string> header(std::string_view name) const;
  // The announced Content-Length, when it reads as a number.
  std::optional<std::uint64_t> content_length() const;

  // The next piece of the body; nullopt at its end. The view stays valid
  // until the next call. Waits at most the read time-out; a fired token gives
  // the Cancelled kind.
  tl::expected<std::optional<std::string_view>, HttpFailure> next_chunk(
      const CancellationToken* cancel = nullptr);

 private:
  std::unique_ptr<Transfer> transfer_;
};

// Builds one client. A user agent with a control character (other than tab)
// fails with Network {host "", the reason, retryable false}.
tl::expected<SharedHttpClient, DownloadError> build_http_client(std::string_view user_agent,
                                                                SharedDownloadPolicy policy, bool strict,
                                                                HttpClientOptions options = {});

// What App holds: both clients, the shared policy and the request log.
struct HttpClients {
  SharedHttpClient client;         // strict off: mirror redirects allowed
  SharedHttpClient strict_client;  // strict on: every hop on the allowed list
  SharedDownloadPolicy policy;
  std::shared_ptr<RequestLog> log;
};
using DownloadClients = HttpClients;

// build_http_client twice with the same user agent, policy and options,
// first strict off, then strict on.
tl::expected<HttpClients, DownloadError> build_http_clients(std::string_view user_agent,
                                                            SharedDownloadPolicy policy,
                                                            std::shared_ptr<RequestLog> log,
                                                            HttpClientOptions options = {});

// Checks the URL against the policy (refused: returned unsent, unlogged), sends
// a GET with the extra headers through the strict or the normal client,
// follows redirects as the redirect policy allows and logs one entry: the
// final status with 0 bytes, or no status when sending failed. The status is
// not judged here. A fired token ends the wait with Cancelled (not logged).
tl::expected<HttpResponse, DownloadError> send_request(const HttpClients& clients, const Url& url,
                                                       const HttpHeaders& headers, bool strict,
                                                       RequestPurpose purpose,
                                                       const CancellationToken* cancel = nullptr);

// The host of a URL as the log and the errors name it (IPv6 in brackets,
// empty without a host).
std::string request_host_text(const Url& url);

// A blocked redirect gives its own error back (HostNotAllowed, InsecureUrl or
// Network; anything else becomes HostNotAllowed of `host`); Cancelled gives
// Cancelled; everything else becomes Network {host, text and causes joined by
// ": ", retryable for time-outs, connection, send and body failures, the
// failure's kind}; the system's text of such a failure is logged here.
DownloadError download_error_from_http(std::string_view host, const HttpFailure& failure);

// The redirect rule for the next hop, given every URL requested so far in the
// chain (the first is the initial request's URL).
tl::expected<void, DownloadError> check_redirect(const DownloadPolicy& policy, bool strict, const Url& next,
                                                 const std::vector<Url>& chain);

// The addresses a host may be reached at: names on `allowed_names` (lower
// case) get every address, any other name only those `address_allowed`
// admits; none left fails with "{host} zeigt auf keine öffentliche Adresse".
// An IP literal is taken as its address without asking the resolver.
tl::expected<std::vector<IpAddress>, ResolveError> lookup_host_addresses(
    std::string_view host, const std::vector<std::string>& allowed_names, const HostResolver& resolve,
    const std::function<bool(const IpAddress&)>& address_allowed);

}  // namespace veltro
