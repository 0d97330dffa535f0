#pragma once

// The server behind the custom URI schemes vxfile (registered user files),
// vxthumb (library thumbnails) and vxasset (shipped assets). Window-free: the
// window layer registers the schemes, turns each web-view request into a
// SchemeRequest, calls serve_scheme_request on the runtime's blocking pool
// (it reads files) and hands the SchemeResponse back on the main thread.
//
// The server is read-only and knows two statuses: 200 with the whole content,
// or 404 with an empty body. Every failure looks the same to the page, except
// that a thumbnail's 404 names why the file has no picture, so the page can
// tell a damaged file from a CMYK one or from a read that may work next time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/preview_problem.hpp"

namespace veltro {
class App;
}

namespace veltro::desktop {

// The scheme names, exactly as registered.
inline constexpr std::string_view kFileScheme = "vxfile";
inline constexpr std::string_view kThumbScheme = "vxthumb";
inline constexpr std::string_view kAssetScheme = "vxasset";

// The three origins under which the shell serves the page: the custom-scheme
// form (what this shell uses), the http and the https form. Only these are
// echoed in "Access-Control-Allow-Origin"; anything else gets the http form.
inline constexpr std::string_view kAppOriginScheme = "vxapp://app";
inline constexpr std::string_view kAppOriginHttp = "http://vxapp.localhost";
inline constexpr std::string_view kAppOriginHttps = "https://vxapp.localhost";

// Read limits in bytes; a file of exactly the limit is served.
inline constexpr std::uint64_t kAssetSizeLimit = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kThumbSizeLimit = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kViewableSizeLimit = 256ull * 1024 * 1024;
inline constexpr std::string_view kPreviewsFolder = "previews";
// Shipped assets may be cached by the web view for a day.
inline constexpr std::uint32_t kAssetMaxAge = 86400;

// The header of a thumbnail's 404 that names the problem
// (library::preview_problem_name); exposed to the page's scripts.
inline constexpr std::string_view kPreviewProblemHeader = "X-Veltro-Preview-Problem";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  // "GET" and "HEAD" are served; every other method gets a 404.
  std::string method;
  // The request URI as the web view hands it ("vxasset://localhost/shared/x.svg",
  // "http://vxasset.localhost/shared/x.svg"), or just its path ("/shared/x.svg").
  // Only the path is used; query and fragment are ignored.
  std::string uri;
  // Names in any case; only "Origin" is read. The body is never read.
  HeaderList headers;
};

struct SchemeResponse {
  int status = 404;
  HeaderList headers;  // in sending order
  std::string body;    // bytes; empty for HEAD and every 404

  // The value of the first header named `name` (ASCII case-insensitive).
  std::optional<std::string_view> header(std::string_view name) const;
};

// What a successful read yields.
struct ServedFile {
  std::string bytes;
  std::string mime;
  std::optional<std::uint32_t> max_age;  // none: "no-store"
};

// Answers one request for `scheme` ("vxfile", "vxthumb" or "vxasset"). Blocks
// while it reads the file, so call it off the main thread. Never throws:
// every failure, an exception inside a read included, is the 404 answer.
SchemeResponse serve_scheme_request(App& app, std::string_view scheme, const SchemeRequest& request);

// The "Access-Control-Allow-Origin" value for `request`: its "Origin" when
// that is exactly one of the three app origins (visible ASCII and tab only),
// else kAppOriginHttp.
std::string allowed_origin(const SchemeRequest& request);

// Status plus the four common headers: "X-Content-Type-Options" "nosniff",
// "Access-Control-Allow-Origin" origin, "Vary" "Origin",
// "Cross-Origin-Resource-Policy" "cross-origin".
SchemeResponse base_response(int status, std::string_view origin);

// The one failure answer: base_response(404) with "Content-Type"
// "text/plain; charset=utf-8", "Cache-Control" "no-store", empty body. The
// window layer sends it itself when App is not built yet.
SchemeResponse not_found_response(std::string_view origin);

// not_found_response plus kPreviewProblemHeader with the problem's name and
// "Access-Control-Expose-Headers" naming that header.
SchemeResponse thumbnail_refused_response(std::string_view origin, library::PreviewProblem problem);

// --- The three reads (block; exposed for tests) --------------------------------

// A shipped file, already resolved inside the assets folder: PNG, JPEG, WebP,
// SVG and fonts by their (lower-cased) extension, up to kAssetSizeLimit,
// with max_age kAssetMaxAge.
std::optional<ServedFile> read_asset_file(const std::filesystem::path& path);

// A thumbnail file: PNG, GIF, JPEG, WebP or TIFF by sniffed type, up to
// kThumbSizeLimit, no max_age.
std::optional<ServedFile> read_image_file(const std::filesystem::path& path);

// A registered user file: a regular file (no link, no folder) up to
// kViewableSizeLimit whose sniffed type is previewable: served unchanged, or
// as a PNG preview when the web view cannot show it well (view_preview.hpp).
// TIFF files get no answer until the PNG preview conversion joins (the web
// view cannot show them).
std::optional<ServedFile> read_viewable_file(App& app, const std::filesystem::path& path);

// The path part of a request URI: what follows the authority (or the scheme's
// ":" when there is none) up to "?" or "#"; "/" when empty.
std::string request_path(std::string_view uri);

}  // namespace veltro::desktop
