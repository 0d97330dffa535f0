/*
 * Sends GET requests through libcurl and follows redirects by hand, so that each hop's URL is
 * checked before it is requested. send_request calls start_transfer for a hop, which resolves the
 * host, ties curl to the admitted addresses unless the policy allows loopback, and runs the
 * transfer until the head is in. A redirect passes redirect_target and check_redirect and starts a
 * fresh transfer; any other answer becomes an HttpResponse. The caller then pulls the body with
 * next_chunk, which drives the same Transfer further. The curl callbacks run inside those calls on
 * the caller's thread, so Transfer needs no lock.
 */
#include "download/http_client.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include "util/overloaded.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

using Clock = std::chrono::steady_clock;

// Bodies are handed out in pieces of at most this much; a fuller buffer
// pauses the transfer until the reader has taken it.
constexpr std::size_t kMaxPendingBody = 1024 * 1024;
// How long one wait on the sockets may last before the token and the
// deadlines are looked at again.
constexpr std::chrono::milliseconds kPollStep{50};

// curl's global set-up has to come before any handle is made. call_once makes threads that arrive
// together wait until it has finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A CR or LF inside a value would begin a new header line, so such text is refused; a tab is
// allowed. The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
// negative and count as below 0x20.
bool has_control_char(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

// curl hands over header lines with their line end, so the back is trimmed of CR and LF as well: "
// 42\r\n" becomes "42".
std::string trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

std::string address_text(const IpAddress& address) {
  return std::visit([](const auto& a) { return ip_address_text(a); }, address);
}

// The form curl's resolve and connect-to lists want: IPv6 in brackets.
std::string address_for_curl(const IpAddress& address) {
  std::string text = address_text(address);
  if (std::holds_alternative<Ipv6Address>(address)) {
    text.insert(text.begin(), '[');
    text.push_back(']');
  }
  return text;
}

std::optional<IpAddress> address_from_sockaddr(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    Ipv4Address out;
    std::memcpy(out.octets.data(), &in->sin_addr, 4);
    return IpAddress{out};
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    Ipv6Address out;
    std::memcpy(out.octets.data(), &in6->sin6_addr, 16);
    return IpAddress{out};
  }
  return std::nullopt;
}

// The default reason Own marks a failure worded by this code; download_error_from_http writes a
// log line only for the other reasons.
HttpFailure failure(HttpFailure::Kind kind, std::string text, std::vector<std::string> causes = {},
                    NetworkFailure reason = NetworkFailure::Own) {
  return HttpFailure{kind, std::move(text), std::move(causes), std::nullopt, reason};
}

// A failed TLS handshake or certificate check.
bool is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_CACERT_BADFILE: return true;
    default: return false;
  }
}

// What a transfer's code means for the user.
NetworkFailure network_failure_of(CURLcode code) {
  if (is_tls_failure(code)) return NetworkFailure::Tls;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return NetworkFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT: return NetworkFailure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return NetworkFailure::Timeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return NetworkFailure::Interrupted;
    default: return NetworkFailure::Other;
  }
}

// The kind decides about retrying: download_error_from_http marks Timeout, Connect, Send and Body
// as retryable. A TLS failure becomes Connect and so belongs to them, while a code that is not
// listed becomes Other and does not.
HttpFailure::Kind kind_of(CURLcode code) {
  if (is_tls_failure(code)) return HttpFailure::Kind::Connect;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::Kind::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::Kind::Connect;
    case CURLE_SEND_ERROR:
      return HttpFailure::Kind::Send;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpFailure::Kind::Body;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpFailure::Kind::Cancelled;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return HttpFailure::Kind::Build;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpFailure::Kind::Redirect;
    default:
      return HttpFailure::Kind::Other;
  }
}

// Other 3xx answers, such as 304, are not followed and reach the caller as ordinary responses.
bool is_followed_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// --- Client -------------------------------------------------------------------------

struct HttpClient::Config {
  // Filled in by build_http_client and const from then on, so transfers can read it without a
  // lock.
  std::string user_agent;
  SharedDownloadPolicy policy;
  bool strict = false;
  HttpClientOptions options;  // every function filled in
  // True when the caller supplied no resolver; resolve_for_hop then moves the blocking lookup to a
  // helper thread.
  bool system_resolver = false;
  std::vector<std::string> allowed_names;  // lower case, table order
  // Set together with the port from the connect_to option. When empty, connections go to the
  // addresses of the URL's host.
  std::optional<IpAddress> connect_to_address;
  std::uint16_t connect_to_port = 0;
};

HttpClient::HttpClient(std::shared_ptr<const Config> config) : config_(std::move(config)) {}
HttpClient::~HttpClient() = default;
bool HttpClient::strict() const { return config_->strict; }
const std::string& HttpClient::user_agent() const { return config_->user_agent; }
const DownloadPolicy& HttpClient::policy() const { return *config_->policy; }
const HttpClientOptions& HttpClient::options() const { return config_->options; }

std::string user_agent_for(std::string_view app_version) {
  return "VeltroStudio/" + std::string(app_version);
}

NetworkFailure network_failure_of_resolver(int code) {
  switch (code) {
    // Code 0 is not a resolver error: it marks the ResolveErrors made in this code, such as a name
    // without a permitted address.
    case 0: return NetworkFailure::Own;
    case EAI_NONAME:
    case EAI_AGAIN:
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
    // Where both constants have the same value, a second case label would not compile, hence the
    // condition around it.
    case EAI_NODATA:
#endif
      return NetworkFailure::HostNotFound;
    default: return NetworkFailure::ResolverFailed;
  }
}

tl::expected<std::vector<IpAddress>, ResolveError> system_resolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo would list an address once for each type. Repeats that still
  // occur are dropped below, and the resolver's order is kept.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0) return tl::unexpected(ResolveError{rc, ::gai_strerror(rc)});
  std::vector<IpAddress> out;
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (auto address = address_from_sockaddr(ai->ai_addr)) {
      if (std::find(out.begin(), out.end(), *address) == out.end()) out.push_back(*address);
    }
  }
  ::freeaddrinfo(found);
  // A lookup can succeed and still yield no IPv4 or IPv6 address; callers therefore get either a
  // non-empty list or an error.
  if (out.empty()) return tl::unexpected(ResolveError{0, "keine Adresse gefunden"});
  return out;
}

// A host named in the policy table may point to any address, even a private one. For other hosts,
// such as a mirror reached by redirect, address_allowed filters the list: under the default rule,
// one private and one public address leave just the public one.
tl::expected<std::vector<IpAddress>, ResolveError> lookup_host_addresses(
    std::string_view host, const std::vector<std::string>& allowed_names, const HostResolver& resolve,
    const std::function<bool(const IpAddress&)>& address_allowed) {
  const std::string name = ascii_lower(host);
  const bool listed = std::find(allowed_names.begin(), allowed_names.end(), name) != allowed_names.end();
  std::vector<IpAddress> addresses;
  // An address literal skips the resolver but not the filter below.
  if (auto literal = parse_ip_address(name)) {
    addresses.push_back(*literal);
  } else {
    auto resolved = resolve(name);
    if (!resolved) return tl::unexpected(std::move(resolved.error()));
    addresses = std::move(*resolved);
  }
  if (listed) return addresses;
  std::vector<IpAddress> admitted;
  for (const auto& address : addresses) {
    if (address_allowed(address)) admitted.push_back(address);
  }
  if (admitted.empty()) return tl::unexpected(ResolveError{0, name + " zeigt auf keine öffentliche Adresse"});
  return admitted;
}

tl::expected<SharedHttpClient, DownloadError> build_http_client(std::string_view user_agent,
                                                                SharedDownloadPolicy policy, bool strict,
                                                                HttpClientOptions options) {
  init_curl_once();
  // These errors come from the set-up, so they carry no host and are marked as not retryable.
  auto build_error = [](std::string message) {
    return tl::unexpected(DownloadError{DownloadError::Network{"", std::move(message), false}});
  };
  if (!policy) return build_error("keine Download-Richtlinie");
  if (has_control_char(user_agent)) return build_error("ungültiger User-Agent");
  if (options.connect_timeout.count() <= 0 || options.read_timeout.count() <= 0)
    return build_error("ungültige Zeitgrenze");

  auto config = std::make_shared<HttpClient::Config>();
  config->user_agent = std::string(user_agent);
  config->strict = strict;
  // Lower case here and in lookup_host_addresses makes the comparison independent of case. The
  // policy is read before it is moved into the config further down.
  for (const auto& entry : policy->hosts) config->allowed_names.push_back(ascii_lower(entry.host));
  // Defaults are filled in here so that later code can call both functions without testing them
  // for empty.
  if (!options.address_allowed) {
    options.address_allowed = [](const IpAddress& address) { return is_public_ip(address); };
  }
  if (!options.resolve) {
    options.resolve = system_resolve;
    config->system_resolver = true;
  }
  if (options.connect_to) {
    // "IP:PORT", IPv6 in brackets.
    const std::string& text = *options.connect_to;
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8443" splits into "[::1]" and "8443", and the brackets are removed next.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return build_error("ungültiges Verbindungsziel");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto address = parse_ip_address(host);
    const std::string port_text = text.substr(colon + 1);
    // At most five digits, and nothing else, means std::stoul can neither throw nor overflow.
    // 70000 gets through here and fails the range check below.
    if (!address || port_text.empty() || port_text.size() > 5 ||
        !std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return build_error("ungültiges Verbindungsziel");
    const unsigned long port = std::stoul(port_text);
    if (port == 0 || port > 65535) return build_error("ungültiges Verbindungsziel");
    config->connect_to_address = *address;
    config->connect_to_port = static_cast<std::uint16_t>(port);
  }
  // Must stay after the connect_to block, where text refers to a string inside options.
  config->options = std::move(options);
  config->policy = std::move(policy);
  return std::make_shared<const HttpClient>(std::move(config));
}

tl::expected<HttpClients, DownloadError> build_http_clients(std::string_view user_agent,
                                                            SharedDownloadPolicy policy,
                                                            std::shared_ptr<RequestLog> log,
                                                            HttpClientOptions options) {
  // Policy and options are copied for the first client because the second needs them too. If
  // either build fails, no pair is returned.
  auto client = build_http_client(user_agent, policy, false, options);
  if (!client) return tl::unexpected(std::move(client.error()));
  auto strict_client = build_http_client(user_agent, policy, true, std::move(options));
  if (!strict_client) return tl::unexpected(std::move(strict_client.error()));
  return HttpClients{std::move(*client), std::move(*strict_client), std::move(policy), std::move(log)};
}

// --- One transfer ---------------------------------------------------------------------

struct HttpResponse::Transfer {
  // curl keeps raw pointers to this object and to its error buffer, so it must not change its
  // address while the handle lives. That is why it cannot be copied and is held through a
  // unique_ptr.
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* resolve_list = nullptr;
  curl_slist* connect_to_list = nullptr;
  curl_slist* header_list = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};

  Url url;
  std::chrono::milliseconds read_timeout{0};
  // A clone of the caller's token (it may go away before the transfer).
  std::optional<CancellationToken> cancel;

  // Addresses a socket may be opened to; empty check_addresses: any.
  bool check_addresses = false;
  // on_open_socket compares against this list, so it has to be complete before the transfer
  // starts.
  std::vector<IpAddress> approved;
  std::optional<std::string> refused_address;

  // The head of the response being read; a 1xx block is replaced by the next.
  std::uint16_t status = 0;
  HttpHeaders headers;
  // Set at the blank line that ends a block with a status of 200 or more; start_transfer waits for
  // it.
  bool head_done = false;

  std::string pending;  // body bytes not yet handed out
  // Owns the bytes behind the view that next_chunk returns, so that view is valid only until the
  // next call or until the response is destroyed.
  std::string out;      // the piece handed out last
  bool paused = false;
  bool done = false;
  // Has a meaning only once done is true; before that it is merely the initial CURLE_OK.
  CURLcode result = CURLE_OK;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    // The easy handle has to leave the multi handle before either is cleaned up. The lists are
    // freed last because curl uses them without copying; freeing a null list does nothing.
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(resolve_list);
    curl_slist_free_all(connect_to_list);
    curl_slist_free_all(header_list);
  }

  // curl calls this once for each complete header line. Any return value other than the full byte
  // count would make it abort the transfer.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    // A status line opens a new block, so the headers of an earlier interim answer are dropped.
    // "HTTP/1.1 200 OK" and "HTTP/2 200" both give 200; with fewer than three digits the status
    // stays 0 and the head is not accepted.
    if (line.substr(0, 5) == "HTTP/") {
      self->headers.clear();
      self->head_done = false;
      self->status = 0;
      const auto space = line.find(' ');
      if (space != std::string_view::npos) {
        unsigned value = 0;
        std::size_t i = space + 1;
        int digits = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 3) {
          value = value * 10 + static_cast<unsigned>(line[i] - '0');
          ++i;
          ++digits;
        }
        if (digits == 3) self->status = static_cast<std::uint16_t>(value);
      }
      return n;
    }
    if (line == "\r\n" || line == "\n") {
      // An interim block such as 103 ends with a blank line too, but the final head is still to
      // come.
      if (self->status >= 200) self->head_done = true;
      return n;
    }
    const auto colon = line.find(':');
    // Lines without a colon or with an empty name are skipped. Repeated names are all kept, in the
    // order received.
    if (colon != std::string_view::npos && colon > 0) {
      self->headers.emplace_back(std::string(line.substr(0, colon)), trim_ows(line.substr(colon + 1)));
    }
    return n;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // When told to pause, curl keeps this data and delivers it again after the transfer is
    // resumed, so nothing is lost. The size is tested before the append, which lets pending pass
    // the mark by one write.
    if (self->pending.size() >= kMaxPendingBody) {
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->pending.append(data, n);
    return n;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Transfer*>(user);
    // A non-zero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which kind_of turns into
    // Cancelled. This catches a token that fires while curl is busy inside curl_multi_perform.
    return (self->cancel && self->cancel->is_cancelled()) ? 1 : 0;
  }

  static curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* self = static_cast<Transfer*>(user);
    if (self->check_addresses) {
      auto ip = address_from_sockaddr(&address->addr);
      // curl passes the very address it is about to connect to, so the check holds whichever way
      // it came by that address. A family that cannot be converted is refused as well.
      if (!ip || std::find(self->approved.begin(), self->approved.end(), *ip) == self->approved.end()) {
        // Remembered because curl's own result says only that connecting failed;
        // failure_from_result puts the address into the message.
        self->refused_address = ip ? address_text(*ip) : std::string("?");
        return CURL_SOCKET_BAD;
      }
    }
    return ::socket(address->family, address->socktype, address->protocol);
  }

  HttpFailure failure_from_result() const {
    // A refused address is our own doing: said in our words.
    if (refused_address)
      return failure(kind_of(result), "Verbindung fehlgeschlagen", {"Adresse " + *refused_address + " nicht erlaubt"});
    std::vector<std::string> causes;
    // The error buffer often says more than the general text for the code; it stays empty if curl
    // had nothing to add.
    if (errbuf[0] != '\0') causes.emplace_back(errbuf);
    return failure(kind_of(result), curl_easy_strerror(result), std::move(causes), network_failure_of(result));
  }

  // Runs the transfer until `ready` holds, it ends, the token fires or the
  // deadline passes.
  template <class Ready>
  tl::expected<void, HttpFailure> drive(Ready ready, Clock::time_point deadline, const char* timeout_text) {
    while (true) {
      // Tested first, so data already there is delivered even if the token has fired or the
      // deadline has passed. Success means ready or finished; the caller has to find out which.
      if (ready() || done) return {};
      if (cancel && cancel->is_cancelled())
        return tl::unexpected(failure(HttpFailure::Kind::Cancelled, "abgebrochen"));
      const auto now = Clock::now();
      if (now >= deadline) return tl::unexpected(failure(HttpFailure::Kind::Timeout, timeout_text));
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
          done = true;
          result = msg->data.result;
        }
      }
      // Returns to the top of the loop, where the function ends, instead of first waiting on the
      // sockets.
      if (ready() || done) continue;
      const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The transfer step may have used up the time, so the remainder can be zero or negative and
      // is raised to 1 ms. With 20 ms left the wait is at most 20 ms, with 30 s left it is 50 ms;
      // socket activity ends it sooner.
      const auto step = std::clamp(remaining, std::chrono::milliseconds{1}, kPollStep);
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(step.count()), nullptr);
    }
  }
};

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Transfer
// type to destroy it. A moved-from response holds no transfer, so its other methods must not be
// called.
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

std::uint16_t HttpResponse::status() const { return transfer_->status; }
const Url& HttpResponse::url() const { return transfer_->url; }
const HttpHeaders& HttpResponse::headers() const { return transfer_->headers; }

// The first header with this name decides. If its value holds anything but tabs and printable
// ASCII, it counts as absent, even when a later one would be readable.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : transfer_->headers) {
    if (!ascii_iequal(key, name)) continue;
    const bool visible = std::all_of(value.begin(), value.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u == '\t' || (u >= 0x20 && u < 0x7f);
    });
    if (!visible) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> HttpResponse::content_length() const {
  auto text = header("Content-Length");
  // The largest 64-bit value has 20 digits, so longer text cannot fit. Signs and lists such as
  // "42, 42" are rejected in the loop.
  if (!text || text->empty() || text->size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying: after 1844674407370955161 a digit 5 still gives the
    // largest value, while for a 6 the bound drops to 1844674407370955160 and the text is
    // rejected.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

tl::expected<std::optional<std::string_view>, HttpFailure> HttpResponse::next_chunk(
    const CancellationToken* cancel) {
  Transfer& t = *transfer_;
  // Each call brings its own token. Without the reset, a call with none would go on obeying the
  // token of an earlier call.
  t.cancel.reset();
  if (cancel) t.cancel = *cancel;
  t.out.clear();
  if (t.pending.empty() && !t.done) {
    // A paused transfer delivers nothing, so waiting on it without resuming would only run into
    // the time-out.
    if (t.paused) {
      t.paused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    // The deadline starts anew with each call, so the read time-out limits the wait for the next
    // piece, not the length of the whole download.
    auto driven = t.drive([&] { return !t.pending.empty(); }, Clock::now() + t.read_timeout,
                          "Zeitüberschreitung beim Warten auf Daten");
    if (!driven) return tl::unexpected(std::move(driven.error()));
  }
  if (!t.pending.empty()) {
    // Bytes that arrived before an error are handed out first; the error follows on a later call,
    // once pending is empty. Swapping also gives the cleared buffer back to pending without
    // copying.
    std::swap(t.out, t.pending);
    if (t.paused) {
      // The reader has the buffer; let curl hand over what it held back.
      t.paused = false;
      // curl may call on_body before this returns. So the swap has to be done and paused cleared
      // beforehand, otherwise the new bytes would mix with the old or a fresh pause would be
      // overwritten.
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    return std::optional<std::string_view>(t.out);
  }
  // Nothing is buffered and the transfer is over: an empty optional tells the reader that the body
  // is complete.
  if (t.result != CURLE_OK) return tl::unexpected(t.failure_from_result());
  return std::optional<std::string_view>{};
}

namespace {

// Resolves the hop's host on a helper thread (getaddrinfo cannot be
// interrupted), waiting at most the connect time-out and watching the token.
tl::expected<std::vector<IpAddress>, HttpFailure> resolve_for_hop(const HttpClient::Config& config,
                                                                  const std::string& host,
                                                                  const CancellationToken* cancel) {
  const auto connect_failure = [](ResolveError cause) {
    return tl::unexpected(failure(HttpFailure::Kind::Connect, "Verbindung fehlgeschlagen", {std::move(cause.message)},
                                  network_failure_of_resolver(cause.code)));
  };
  // A supplied resolver runs directly on the caller's thread, and so does an address literal,
  // which needs no lookup and cannot block.
  if (!config.system_resolver || parse_ip_address(host)) {
    auto found = lookup_host_addresses(host, config.allowed_names, config.options.resolve,
                                       config.options.address_allowed);
    if (!found) return connect_failure(std::move(found.error()));
    return std::move(*found);
  }
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<tl::expected<std::vector<IpAddress>, ResolveError>> result;
  };
  // The caller may give up while the lookup is still running. Shared ownership keeps the result
  // slot alive for the detached thread, and the lambda copies everything else it uses for the same
  // reason.
  auto shared = std::make_shared<Shared>();
  std::thread([shared, host, names = config.allowed_names, allowed = config.options.address_allowed] {
    auto found = lookup_host_addresses(host, names, system_resolve, allowed);
    // The lock covers only storing the result. Held during the lookup, it would keep the caller
    // from checking its token and deadline.
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(found);
    shared->done.notify_all();
  }).detach();
  const auto deadline = Clock::now() + config.options.connect_timeout;
  std::unique_lock lock(shared->mutex);
  while (!shared->result) {
    if (cancel && cancel->is_cancelled())
      return tl::unexpected(failure(HttpFailure::Kind::Cancelled, "abgebrochen"));
    if (Clock::now() >= deadline)
      return tl::unexpected(
          failure(HttpFailure::Kind::Timeout, "Zeitüberschreitung bei der Namensauflösung"));
    // Waits in short steps because the token does not signal this condition variable. The loop
    // tests the result again, so a spurious wake-up does no harm.
    shared->done.wait_for(lock, kPollStep);
  }
  if (!*shared->result) return connect_failure(std::move(shared->result->error()));
  return std::move(**shared->result);
}

tl::expected<std::unique_ptr<HttpResponse::Transfer>, HttpFailure> start_transfer(
    const HttpClient::Config& config, const Url& url, const HttpHeaders& headers,
    const CancellationToken* cancel) {
  init_curl_once();
  auto t = std::make_unique<HttpResponse::Transfer>();
  t->url = url;
  t->read_timeout = config.options.read_timeout;
  if (cancel) t->cancel = *cancel;

  // Checked before anything is resolved or sent. A colon in a name would move the border between
  // name and value.
  for (const auto& [name, value] : headers) {
    if (name.empty() || has_control_char(name) || name.find(':') != std::string::npos ||
        has_control_char(value))
      return tl::unexpected(failure(HttpFailure::Kind::Build, "ungültiger Kopfzeilenwert"));
  }

  const bool loopback = config.policy->allow_loopback_http;
  const std::uint16_t port = url.port.value_or(default_port(url.scheme).value_or(443));
  std::string bare_host = url.host;
  // The URL keeps an IPv6 host in brackets, but the address parser wants it bare: "[2001:db8::1]"
  // becomes "2001:db8::1".
  if (url.host_kind == HostKind::Ipv6 && bare_host.size() >= 2)
    bare_host = bare_host.substr(1, bare_host.size() - 2);

  if (!loopback) {
    // Also runs when a fixed connect target is set. The addresses are then unused, but a host that
    // fails the lookup still ends the request.
    auto addresses = resolve_for_hop(config, bare_host, cancel);
    if (!addresses) return tl::unexpected(std::move(addresses.error()));
    t->check_addresses = true;
    if (config.connect_to_address) {
      if (!config.options.address_allowed(*config.connect_to_address)) {
        return tl::unexpected(
            failure(HttpFailure::Kind::Connect, "Verbindung fehlgeschlagen",
                    {"Adresse " + address_text(*config.connect_to_address) + " nicht erlaubt"}));
      }
      t->approved = {*config.connect_to_address};
      // The empty host and port before the target match every connection, as in
      // "::[2001:db8::1]:8443". Only the connection is redirected; the URL's host still serves for
      // the certificate check and the Host header.
      const std::string entry =
          "::" + address_for_curl(*config.connect_to_address) + ":" + std::to_string(config.connect_to_port);
      t->connect_to_list = curl_slist_append(nullptr, entry.c_str());
    } else {
      t->approved = *addresses;
      if (url.host_kind == HostKind::Domain) {
        std::string entry = url.host + ":" + std::to_string(port) + ":";
        for (std::size_t i = 0; i < addresses->size(); ++i) {
          if (i > 0) entry += ",";
          entry += address_for_curl((*addresses)[i]);
        }
        t->resolve_list = curl_slist_append(nullptr, entry.c_str());
      }
    }
  }

  for (const auto& [name, value] : headers) {
    const std::string line = name + ": " + value;
    // The list stores its own copy of the text, so line may go out of scope.
    t->header_list = curl_slist_append(t->header_list, line.c_str());
  }
  // No "Accept: */*" of curl's own: the user agent is the only default header.
  t->header_list = curl_slist_append(t->header_list, "Accept:");

  t->easy = curl_easy_init();
  t->multi = curl_multi_init();
  if (!t->easy || !t->multi) return tl::unexpected(failure(HttpFailure::Kind::Build, "curl nicht verfügbar"));
  CURL* e = t->easy;
  const std::string url_text = url.text();
  curl_easy_setopt(e, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  // Keeps curl from using signals for time-outs, which would be unsuitable in a program with
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
  // curl must not follow redirects itself, or the next URL would bypass check_redirect and the
  // address list made for this hop.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");  // never a proxy from the environment
  curl_easy_setopt(e, CURLOPT_USERAGENT, config.user_agent.c_str());
  // Unlike string options, lists are not copied by curl; Transfer keeps them until the handle is
  // gone.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.options.connect_timeout.count()));
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
  if (t->resolve_list) curl_easy_setopt(e, CURLOPT_RESOLVE, t->resolve_list);
  if (t->connect_to_list) curl_easy_setopt(e, CURLOPT_CONNECT_TO, t->connect_to_list);
  if (config.options.ca_pem) {
    // The copy flag lets curl keep the certificates after this local blob is gone.
    curl_blob blob{const_cast<char*>(config.options.ca_pem->data()), config.options.ca_pem->size(),
                   CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpResponse::Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpResponse::Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  // Progress callbacks are off by default; without this line on_progress would not be called.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &HttpResponse::Transfer::on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &HttpResponse::Transfer::on_open_socket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());
  if (curl_multi_add_handle(t->multi, e) != CURLM_OK)
    return tl::unexpected(failure(HttpFailure::Kind::Build, "curl nicht verfügbar"));

  // One deadline covers connecting, the TLS handshake and the wait for the final head.
  auto head = t->drive([&] { return t->head_done; }, Clock::now() + config.options.read_timeout,
                       "Zeitüberschreitung beim Warten auf die Antwort");
  if (!head) return tl::unexpected(std::move(head.error()));
  // The transfer ended before a complete final head. A curl error is reported as such; an
  // apparently successful end without a head becomes a Body failure, which may be retried.
  if (!t->head_done) {
    if (t->result != CURLE_OK) return tl::unexpected(t->failure_from_result());
    return tl::unexpected(failure(HttpFailure::Kind::Body, "Antwort ohne Kopf"));
  }
  return t;
}

// The absolute target of a Location value, resolved against the hop's URL.
std::optional<Url> redirect_target(const Url& current, const std::string& location) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<Url> out;
  const std::string base = current.text();
  if (curl_url_set(handle, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_set(handle, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
      // The text belongs to curl, so it is parsed before curl_free releases it.
      if (auto parsed = parse_url(text)) out = std::move(*parsed);
      curl_free(text);
    }
  }
  curl_url_cleanup(handle);
  return out;
}

}  // namespace

std::string request_host_text(const Url& url) { return url.host; }

tl::expected<void, DownloadError> check_redirect(const DownloadPolicy& policy, bool strict, const Url& next,
                                                 const std::vector<Url>& chain) {
  // The chain includes the first URL, so the limit counts all requested URLs and not just the
  // redirects.
  if (chain.size() >= kMaxRequestedUrls) {
    return tl::unexpected(
        DownloadError{DownloadError::Network{request_host_text(next), "zu viele Weiterleitungen", false}});
  }
  if (chain.empty())
    return tl::unexpected(DownloadError{DownloadError::HostNotAllowed{request_host_text(next)}});
  // The first URL's policy entry governs the whole chain, not that of the hop which sent the
  // redirect.
  auto origin = check_download_url(policy, chain.front());
  if (!origin) return tl::unexpected(std::move(origin.error()));
  const bool loopback = is_loopback_http(policy.allow_loopback_http, next);
  if (next.scheme != "https" && !loopback) {
    return tl::unexpected(DownloadError{DownloadError::InsecureUrl{redacted_url(next)}});
  }
  // A redirect target with a user name or password is refused, whatever its host.
  if (!next.username.empty() || next.password) {
    return tl::unexpected(DownloadError{DownloadError::InsecureUrl{redacted_url(next)}});
  }
  // With the normal client, an origin marked for mirrors may lead to hosts outside the table,
  // provided they pass the public HTTPS check. The strict client ignores the mark and needs a
  // table entry for each target.
  if (!strict && (*origin)->mirror_redirects) {
    if (loopback) return {};
    return check_public_https_url(next);
  }
  auto target = check_download_url(policy, next);
  if (!target) return tl::unexpected(std::move(target.error()));
  return {};
}

DownloadError download_error_from_http(std::string_view host, const HttpFailure& f) {
  // A refused redirect keeps the policy's own error, so the caller learns the real reason. Error
  // types not listed here are reported as a host that is not allowed.
  if (f.blocked_redirect) {
    const auto& inner = *f.blocked_redirect;
    if (std::holds_alternative<DownloadError::HostNotAllowed>(inner.v) ||
        std::holds_alternative<DownloadError::InsecureUrl>(inner.v) ||
        std::holds_alternative<DownloadError::Network>(inner.v))
      return inner;
    return DownloadError{DownloadError::HostNotAllowed{std::string(host)}};
  }
  if (f.kind == HttpFailure::Kind::Cancelled) return DownloadError{Cancelled{}};
  std::string message = f.text;
  for (const auto& cause : f.causes) message += ": " + cause;
  const bool retryable = f.kind == HttpFailure::Kind::Timeout || f.kind == HttpFailure::Kind::Connect ||
                         f.kind == HttpFailure::Kind::Send || f.kind == HttpFailure::Kind::Body;
  // The user reads the kind of failure in German; the system's words stay here.
  if (f.failure != NetworkFailure::Own) spdlog::info("Netzwerkfehler bei {}: {}", host, message);
  return DownloadError{DownloadError::Network{std::string(host), std::move(message), retryable, f.failure}};
}

tl::expected<HttpResponse, DownloadError> send_request(const HttpClients& clients, const Url& url,
                                                       const HttpHeaders& headers, bool strict,
                                                       RequestPurpose purpose,
                                                       const CancellationToken* cancel) {
  if (auto allowed = check_download_url(*clients.policy, url); !allowed)
    return tl::unexpected(std::move(allowed.error()));
  const std::string host = request_host_text(url);
  const HttpClient& client = strict ? *clients.strict_client : *clients.client;
  // Records a failed request without a status and with 0 bytes; a cancelled one leaves no record.
  // The host is that of the first URL, even if a later hop failed.
  const auto fail_logged = [&](const HttpFailure& f) {
    if (f.kind != HttpFailure::Kind::Cancelled && clients.log)
      record_network_request(*clients.log, host, purpose, std::nullopt, 0);
    return tl::unexpected(download_error_from_http(host, f));
  };

  std::vector<Url> chain{url};
  Url current = url;
  while (true) {
    auto transfer = start_transfer(client.config(), current, headers, cancel);
    if (!transfer) return fail_logged(transfer.error());
    HttpResponse::Transfer& t = **transfer;
    if (is_followed_redirect(t.status)) {
      std::optional<std::string> location;
      // Takes the first Location value as received; header() would treat one with non-ASCII bytes
      // as absent.
      for (const auto& [name, value] : t.headers) {
        if (ascii_iequal(name, "Location")) {
          location = value;
          break;
        }
      }
      std::optional<Url> next;
      if (location) next = redirect_target(current, *location);
      // Without a usable target the redirect is returned as a normal response, and the caller sees
      // its 3xx status.
      if (next) {
        if (auto followed = check_redirect(client.policy(), client.strict(), *next, chain); !followed) {
          HttpFailure refused = failure(HttpFailure::Kind::Redirect, "Weiterleitung abgelehnt");
          refused.blocked_redirect = std::move(followed.error());
          return fail_logged(refused);
        }
        // The copy for the chain has to be made before the URL is moved into current. Continuing
        // destroys the old transfer, and with it any unread body of the redirect.
        chain.push_back(*next);
        current = std::move(*next);
        continue;
      }
    }
    // Reached once per request, with the status of the last hop. The byte count is 0 because the
    // body has yet to be read by the caller.
    if (clients.log) record_network_request(*clients.log, host, purpose, t.status, 0);
    return HttpResponse(std::move(*transfer));
  }
}

}  // namespace veltro
