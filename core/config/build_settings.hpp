#pragma once

// Every network address built into the program, in one place: the maker's
// site, the catalog sources, the update manifests and the hosts downloads may
// come from. A fork or a test build changes them here and nowhere else; the
// headers that hand them out (app/site.hpp, catalog/endpoints.hpp,
// update/endpoints.hpp, download/allowed_hosts.hpp) only refer to these.

#include <cstdint>
#include <string_view>

namespace veltro::config {

// --- Host names ----------------------------------------------------------------

// The maker's own website; also the first catalog source and update manifest.
inline constexpr std::string_view kSiteHost = "veltro.studio";

// Publishers' download hosts of the programs the catalog installs.
inline constexpr std::string_view kBlenderDownloadHost = "download.blender.org";
// Answers with redirects to its download mirrors.
inline constexpr std::string_view kKdeDownloadHost = "download.kde.org";
inline constexpr std::string_view kInkscapeSiteHost = "inkscape.org";
inline constexpr std::string_view kInkscapeMediaHost = "media.inkscape.org";

// The public code-hosting service: website, object storage, release assets
// and raw files (the second catalog source).
inline constexpr std::string_view kCodeHost = "github.com";
inline constexpr std::string_view kCodeObjectsHost = "objects.githubusercontent.com";
inline constexpr std::string_view kCodeReleaseAssetsHost = "release-assets.githubusercontent.com";
inline constexpr std::string_view kCodeRawHost = "raw.githubusercontent.com";

// --- Addresses -----------------------------------------------------------------

// No trailing slash.
inline constexpr std::string_view kSiteBaseUrl = "https://veltro.studio";
inline constexpr std::string_view kSourceRepositoryUrl = "https://github.com/veltro-studio/veltro-studio";

// The signed catalog, tried in this order; each signature lives at the same
// address with ".minisig" appended.
inline constexpr std::string_view kCatalogPrimaryUrl = "https://veltro.studio/catalog/v1/catalog.json";
inline constexpr std::string_view kCatalogMirrorUrl =
    "https://raw.githubusercontent.com/veltro-studio/veltro-studio/main/catalog/catalog.json";

// The release manifests of the application's self-update, in this order.
inline constexpr std::string_view kUpdatePrimaryUrl = "https://veltro.studio/releases/latest.json";
inline constexpr std::string_view kUpdateMirrorUrl =
    "https://github.com/veltro-studio/veltro-studio/releases/latest/download/latest.json";

// --- Self-update -----------------------------------------------------------------

// The minisign public key that update packages are signed for: base64 of the
// whole public-key file text (comment line naming the key id, then the key
// line). Its own pair, not the catalog key; the secret half never enters the
// repository.
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDI3NUQ3RTg4NjM1N0Y5OTEKUldTUitWZGppSDVkSnkxZ1daQUM2S212"
    "ME9xTzE0M1NrSkNINVVXcWI1T1U1YS9HdFJiR0Y3ZnQK";
// The signature's trusted comment must name the version it was signed for,
// and that version must be the one the manifest announces.
inline constexpr bool kUpdateRequireSignedVersion = true;
// How the Windows installer of an update runs: "passive" (no questions, only
// its progress), "basicUi" or "quiet".
inline constexpr std::string_view kUpdateWindowsInstallMode = "passive";
// The largest release manifest read into memory, and the largest package.
inline constexpr std::uint64_t kUpdateManifestLimit = 1024 * 1024;
inline constexpr std::uint64_t kUpdatePackageLimit = std::uint64_t{2} * 1024 * 1024 * 1024;

static_assert(kUpdatePublicKey.size() == 152);

namespace detail {
// True when `url` is "https://" + `host` followed by the end, "/" or nothing else.
constexpr bool https_url_on(std::string_view url, std::string_view host) {
  constexpr std::string_view prefix = "https://";
  if (url.substr(0, prefix.size()) != prefix) return false;
  url.remove_prefix(prefix.size());
  if (url.substr(0, host.size()) != host) return false;
  url.remove_prefix(host.size());
  return url.empty() || url.front() == '/';
}
}  // namespace detail

// The addresses must stay on the hosts named above, or the download policy
// would refuse the program's own requests.
static_assert(detail::https_url_on(kSiteBaseUrl, kSiteHost));
static_assert(detail::https_url_on(kSourceRepositoryUrl, kCodeHost));
static_assert(detail::https_url_on(kCatalogPrimaryUrl, kSiteHost));
static_assert(detail::https_url_on(kCatalogMirrorUrl, kCodeRawHost));
static_assert(detail::https_url_on(kUpdatePrimaryUrl, kSiteHost));
static_assert(detail::https_url_on(kUpdateMirrorUrl, kCodeHost));

}  // namespace veltro::config
