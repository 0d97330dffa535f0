#pragma once

// The download policy and the checks every fetch and every redirect goes
// through before a connection is made. All of it is pure: no I/O, no state.

#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "net/url.hpp"

namespace veltro {

// --- Policy ----------------------------------------------------------------------

struct AllowedHost {
  std::string host;  // lower case, compared byte for byte
  // A redirect from this host may lead to any public https host (mirrors),
  // when the request uses the normal (not the strict) client.
  bool mirror_redirects = false;

  bool operator==(const AllowedHost&) const = default;
};

// Built once at start-up and shared read-only afterwards.
struct DownloadPolicy {
  std::vector<AllowedHost> hosts;  // in table order
  // Admits plain http to 127.0.0.1 on any port (test servers); never set by
  // the start-up hook.
  bool allow_loopback_http = false;

  bool operator==(const DownloadPolicy&) const = default;
};

using SharedDownloadPolicy = std::shared_ptr<const DownloadPolicy>;

// A fresh copy of the built-in allowed-host table (download/allowed_hosts.hpp)
// with plain http to the loopback address refused.
DownloadPolicy builtin_download_policy();

// --- Checks ---------------------------------------------------------------------------

// The entry of the policy's hosts that admits this URL, or HostNotAllowed /
// InsecureUrl. The returned pointer is never null and points into `policy`.
tl::expected<const AllowedHost*, DownloadError> check_download_url(const DownloadPolicy& policy,
                                                                   const Url& url);

// True only when the flag is set, the scheme is "http" and the host text is
// exactly "127.0.0.1".
bool is_loopback_http(bool allow_loopback_http, const Url& url);

// The looser check for targets of mirror redirects: any public https domain
// name on the default port, without credentials.
tl::expected<void, DownloadError> check_public_https_url(const Url& url);

}  // namespace veltro
