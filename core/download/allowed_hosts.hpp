#pragma once

// The built-in table of hosts downloads may come from. The download policy
// copies it at start-up (builtin_download_policy in download/policy.hpp); the
// network page lists it (all but the last two, which are the catalog's own
// sources). The host names are build settings (config/build_settings.hpp);
// the order and the one mirror entry are fixed.

#include <array>
#include <string_view>

#include "config/build_settings.hpp"

namespace veltro {

struct BuiltinAllowedHost {
  std::string_view host;  // lower case, compared byte for byte
  // A redirect from this host may lead to any public https host (mirrors).
  bool mirror_redirects = false;
};

inline constexpr std::array<BuiltinAllowedHost, 9> kBuiltinAllowedHosts = {{
    {config::kBlenderDownloadHost, false},
    {config::kKdeDownloadHost, true},  // answers with redirects to its mirrors
    {config::kInkscapeSiteHost, false},
    {config::kInkscapeMediaHost, false},
    {config::kCodeHost, false},
    {config::kCodeObjectsHost, false},
    {config::kCodeReleaseAssetsHost, false},
    {config::kSiteHost, false},     // first catalog source
    {config::kCodeRawHost, false},  // second catalog source
}};

namespace detail {
constexpr bool is_lower_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}
constexpr bool table_is_lower_case() {
  for (const auto& entry : kBuiltinAllowedHosts) {
    if (!is_lower_host(entry.host)) return false;
  }
  return true;
}
}  // namespace detail

// Hosts are matched against the lower-cased host of a URL, byte for byte.
static_assert(detail::table_is_lower_case());

}  // namespace veltro
