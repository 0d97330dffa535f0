/*
 * Judges URLs by their parsed parts alone, without resolving names or opening connections. Two
 * checks share the same order of scheme, credentials and port, then differ on the host: one wants
 * an exact entry in the policy, the other accepts a domain name that looks public. Scheme and
 * credential faults become InsecureUrl, port and host faults HostNotAllowed. The first fault found
 * ends the check, so a URL with several reports just one.
 */
#include "download/policy.hpp"

#include <algorithm>

#include "download/allowed_hosts.hpp"
#include "util/text.hpp"

namespace veltro {

DownloadPolicy builtin_download_policy() {
  DownloadPolicy policy;
  policy.hosts.reserve(kBuiltinAllowedHosts.size());
  for (const auto& entry : kBuiltinAllowedHosts) {
    policy.hosts.push_back(AllowedHost{std::string(entry.host), entry.mirror_redirects});
  }
  policy.allow_loopback_http = false;
  return policy;
}

// --- Checks -----------------------------------------------------------------------------

bool is_loopback_http(bool allow_loopback_http, const Url& url) {
  return allow_loopback_http && url.scheme == "http" && url.host == "127.0.0.1";
}

namespace {

DownloadError host_not_allowed(std::string host) {
  return DownloadError{DownloadError::HostNotAllowed{std::move(host)}};
}

DownloadError insecure(const Url& url) {
  // The error carries the redacted text because URLs refused for their credentials also end up
  // here.
  return DownloadError{DownloadError::InsecureUrl{redacted_url(url)}};
}

// A password that is present but empty still counts.
bool has_credentials(const Url& url) { return !url.username.empty() || url.password.has_value(); }

}  // namespace

tl::expected<const AllowedHost*, DownloadError> check_download_url(const DownloadPolicy& policy,
                                                                   const Url& url) {
  const std::string host = ascii_lower(url.host);
  const bool loopback = is_loopback_http(policy.allow_loopback_http, url);
  if (!loopback && url.scheme != "https") return tl::unexpected(insecure(url));
  if (has_credentials(url)) return tl::unexpected(insecure(url));
  if (!loopback && url.port && *url.port != 443) {
    // The port is part of the reported host, as in "example.com:8443", which tells this refusal
    // apart from an unlisted name.
    return tl::unexpected(host_not_allowed(host + ":" + std::to_string(*url.port)));
  }
  for (const AllowedHost& entry : policy.hosts) {
    // Whole names are compared, so an entry does not admit its subdomains. Only the URL's side is
    // lowered; an entry with a capital letter would never match.
    if (entry.host == host) return &entry;
  }
  return tl::unexpected(host_not_allowed(host));
}

tl::expected<void, DownloadError> check_public_https_url(const Url& url) {
  const std::string host = ascii_lower(url.host);
  if (url.scheme != "https") return tl::unexpected(insecure(url));
  if (has_credentials(url)) return tl::unexpected(insecure(url));
  if (url.port && *url.port != 443)
    return tl::unexpected(host_not_allowed(host + ":" + std::to_string(*url.port)));
  if (url.host_kind != HostKind::Domain) return tl::unexpected(host_not_allowed(host));

  // The labels are views into `host`, which must stay unchanged while they are used.
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    labels.push_back(
        std::string_view(host).substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    // Leaving only after the push keeps the last piece, even an empty one: "a.com." gives "a",
    // "com" and "", and the empty label is refused below.
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (labels.size() < 2) return tl::unexpected(host_not_allowed(host));
  for (std::string_view label : labels) {
    // The empty test must come first, since front() and back() need at least one character.
    const bool ok = !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
                    std::all_of(label.begin(), label.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                    });
    if (!ok) return tl::unexpected(host_not_allowed(host));
  }
  const std::string_view top = labels.back();
  if (std::none_of(top.begin(), top.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    return tl::unexpected(host_not_allowed(host));
  }
  static constexpr std::string_view kReserved[] = {
      "lan",     "corp",    "home",    "test",     "arpa",     "local",     "onion",
      "private", "invalid", "example", "internal", "intranet", "localhost", "localdomain"};
  // Only the last label is compared: "nas.home" is refused, "home.example.com" passes.
  for (std::string_view reserved : kReserved) {
    if (top == reserved) return tl::unexpected(host_not_allowed(host));
  }
  return {};
}

}  // namespace veltro
