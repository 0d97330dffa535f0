/*
 * Fetches update manifests into memory and update packages into a file over the program's HTTPS
 * clients. Both paths parse the address, send the request, look at the status, and then read the
 * body piece by piece under a size limit. Completed transfers are recorded in the network log if
 * there is one. Each failure is turned into an UpdateError with English text, which the updater
 * can pass on or replace by trying another endpoint.
 */
#include <fstream>

#include <fmt/format.h>

#include "net/url.hpp"
#include "updater/transport.hpp"
#include "util/overloaded.hpp"

namespace veltro::shell {

namespace {

bool success_status(std::uint16_t status) { return status >= 200 && status <= 299; }

class HttpUpdateTransport final : public UpdateTransport {
 public:
  HttpUpdateTransport(HttpClients clients, std::uint64_t manifest_limit, std::uint64_t package_limit)
      : clients_(std::move(clients)), manifest_limit_(manifest_limit), package_limit_(package_limit) {}

  tl::expected<ManifestResponse, UpdateError> fetch_manifest(const std::string& url_text) override {
    auto url = parse_url(url_text);
    if (!url)
      return tl::unexpected(
          update_failed(fmt::format("the update address `{}` is not valid: {}", url_text, url.error())));
    // The true selects the strict client for manifests; download_package passes false for the
    // normal one.
    auto response = send_request(clients_, *url, {}, true, RequestPurpose::AppUpdate);
    if (!response) return tl::unexpected(update_failed(update_network_error_text(response.error())));
    ManifestResponse answer{response->status(), {}};
    // A status outside 2xx is still an answer, not an error. It goes back with an empty body so
    // that Updater::check can name the status and move on to the next endpoint.
    if (!success_status(answer.status)) return answer;
    // The announced length allows a refusal before any body is read, but it may be absent or
    // wrong, so the loop below counts the received bytes as well.
    if (const auto length = response->content_length(); length && *length > manifest_limit_)
      return tl::unexpected(too_large(manifest_limit_));
    const std::string host = request_host_text(*url);
    while (true) {
      // There are three outcomes: an error, an empty optional at the end of the body, or a piece
      // of data.
      auto chunk = response->next_chunk();
      if (!chunk)
        return tl::unexpected(
            update_failed(update_network_error_text(download_error_from_http(host, chunk.error()))));
      if (!*chunk) break;
      // Tested before appending, so the body never grows past the limit. A body of exactly the
      // limit is accepted.
      if (answer.body.size() + (*chunk)->size() > manifest_limit_)
        return tl::unexpected(too_large(manifest_limit_));
      answer.body.append(**chunk);
    }
    if (clients_.log)
      record_network_request(*clients_.log, host, RequestPurpose::AppUpdate, answer.status,
                             answer.body.size());
    return answer;
  }

  // A failure after the file is opened leaves a partial file at dest. Removing it is up to the
  // caller, which Updater::download_and_install does through the installer's discard.
  tl::expected<void, UpdateError> download_package(const std::string& url_text,
                                                   const std::filesystem::path& dest,
                                                   const PackageChunkCallback& on_chunk) override {
    auto url = parse_url(url_text);
    if (!url)
      return tl::unexpected(
          update_failed(fmt::format("the download address `{}` is not valid: {}", url_text, url.error())));
    auto response = send_request(clients_, *url, {}, false, RequestPurpose::AppUpdate);
    if (!response) return tl::unexpected(update_failed(update_network_error_text(response.error())));
    if (!success_status(response->status()))
      return tl::unexpected(update_failed(download_status_text(response->status())));
    const std::optional<std::uint64_t> length = response->content_length();
    if (length && *length > package_limit_) return tl::unexpected(too_large(package_limit_));

    // Opened only after the status and announced length have passed, because truncation destroys
    // what dest held before. A refused response therefore leaves an existing file as it was.
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    if (!out)
      return tl::unexpected(
          update_failed(fmt::format("the update package cannot be written to {}", dest.string())));
    const std::string host = request_host_text(*url);
    std::uint64_t received = 0;
    while (true) {
      auto chunk = response->next_chunk();
      if (!chunk)
        return tl::unexpected(
            update_failed(update_network_error_text(download_error_from_http(host, chunk.error()))));
      if (!*chunk) break;
      const std::string_view piece = **chunk;
      // With a limit of 100 and 90 bytes received, a piece of 10 is written, while a piece of 11
      // ends the download before any of it reaches the file.
      if (received + piece.size() > package_limit_) return tl::unexpected(too_large(package_limit_));
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      if (!out)
        return tl::unexpected(
            update_failed(fmt::format("the update package cannot be written to {}", dest.string())));
      received += piece.size();
      // Reports the size of this piece, not the running total, so the receiver has to add the
      // pieces up. The callback is called without a test and must not be empty, since calling an
      // empty std::function throws.
      on_chunk(piece.size(), length);
    }
    // Closing flushes the stream's buffer, so a full disk may show only here. Without the test
    // after it, a truncated package could be reported as downloaded.
    out.close();
    if (!out)
      return tl::unexpected(
          update_failed(fmt::format("the update package cannot be written to {}", dest.string())));
    if (clients_.log)
      record_network_request(*clients_.log, host, RequestPurpose::AppUpdate, response->status(), received);
    return {};
  }

 private:
  static UpdateError too_large(std::uint64_t limit) {
    return update_failed(fmt::format("the response is larger than the allowed {} bytes", limit));
  }

  HttpClients clients_;
  std::uint64_t manifest_limit_;
  std::uint64_t package_limit_;
};

}  // namespace

std::shared_ptr<UpdateTransport> make_http_update_transport(HttpClients clients, std::uint64_t manifest_limit,
                                                            std::uint64_t package_limit) {
  return std::make_shared<HttpUpdateTransport>(std::move(clients), manifest_limit, package_limit);
}

// The named alternatives get the updater's own English wording. The generic lambda at the end
// catches the rest and falls back to download_error_text; it takes the whole error, which is why
// it captures. Overload resolution prefers the exact non-template lambdas, so the fallback does
// not shadow them.
std::string update_network_error_text(const DownloadError& error) {
  return std::visit(
      Overloaded{
          [](const DownloadError::HostNotAllowed& e) {
            return fmt::format("the host `{}` is not on the list of allowed download hosts", e.host);
          },
          [](const DownloadError::InsecureUrl& e) {
            return fmt::format("the address `{}` must use a secure protocol like `https`", e.url);
          },
          [](const DownloadError::Http& e) { return download_status_text(e.status); },
          [](const DownloadError::Network& e) {
            return fmt::format("error sending request to {}: {}", e.host, e.message);
          },
          [](const DownloadError::SizeMismatch& e) {
            return fmt::format("{} has {} bytes instead of {}", e.file, e.actual, e.expected);
          },
          [](const DownloadError::TooLarge& e) {
            return fmt::format("the response is larger than the allowed {} bytes", e.limit);
          },
          [](const Cancelled&) { return std::string("the request was cancelled"); },
          [&](const auto&) { return download_error_text(error); },
      },
      error.v);
}

}  // namespace veltro::shell
