/*
 * Gathers a small document into one string, trying again after errors that may pass. fetch_bytes
 * checks the URL once, then loops over fetch_once, which reads one response chunk by chunk.
 * Failures come back as values, and is_transient decides whether the loop pauses or returns them.
 * Attempts share no data: each begins with an empty body.
 */
#include "download/fetch.hpp"

namespace veltro {

namespace {

// A 503 counts as transient, a 404 or 429 does not; TooLarge and policy errors fall through to
// false.
bool is_transient(const DownloadError& error) {
  if (const auto* http = std::get_if<DownloadError::Http>(&error.v))
    return http->status >= 500 && http->status <= 599;
  if (const auto* network = std::get_if<DownloadError::Network>(&error.v)) return network->retryable;
  return false;
}

tl::unexpected<DownloadError> cancelled() { return tl::unexpected(DownloadError{Cancelled{}}); }

// One attempt. The error goes to the retry decision.
tl::expected<std::string, DownloadError> fetch_once(const HttpClients& clients, const Url& url,
                                                    const std::string& host, std::uint64_t limit,
                                                    RequestPurpose purpose, const CancellationToken& token) {
  auto response = send_request(clients, url, {}, /*strict=*/true, purpose, &token);
  if (!response) return tl::unexpected(std::move(response.error()));
  const std::uint16_t status = response->status();
  if (status < 200 || status > 299) return tl::unexpected(DownloadError{DownloadError::Http{host, status}});
  // Only an early exit: a missing or unreadable length passes, and the check in the loop still
  // holds the limit.
  if (auto length = response->content_length(); length && *length > limit)
    return tl::unexpected(DownloadError{DownloadError::TooLarge{limit}});

  std::string body;
  while (true) {
    auto chunk = response->next_chunk(&token);
    if (!chunk) return tl::unexpected(download_error_from_http(host, chunk.error()));
    if (!*chunk) break;
    // Tested before the append, so body cannot outgrow the limit. With 16000 of 16384 bytes held,
    // a chunk of 384 fits and one of 385 fails.
    if (body.size() + (*chunk)->size() > limit)
      return tl::unexpected(DownloadError{DownloadError::TooLarge{limit}});
    body.append(**chunk);
  }
  if (clients.log) record_network_request(*clients.log, host, purpose, status, body.size());
  return body;
}

}  // namespace

tl::expected<std::string, DownloadError> fetch_bytes(const HttpClients& clients, const Url& url,
                                                     std::uint64_t limit, RequestPurpose purpose,
                                                     const CancellationToken& token,
                                                     std::span<const std::chrono::milliseconds> pauses) {
  if (auto allowed = check_download_url(*clients.policy, url); !allowed)
    return tl::unexpected(std::move(allowed.error()));
  const std::string host = request_host_text(url);
  std::size_t pauses_used = 0;
  while (true) {
    if (token.is_cancelled()) return cancelled();
    auto body = fetch_once(clients, url, host, limit, purpose, token);
    if (body) return body;
    if (std::holds_alternative<Cancelled>(body.error().v)) return body;
    // With two pauses, the third transient failure is returned.
    if (!is_transient(body.error()) || pauses_used >= pauses.size()) return body;
    if (token.wait_for(pauses[pauses_used])) return cancelled();
    ++pauses_used;
  }
}

}  // namespace veltro
