/*
 * Answers a web-view request by turning its URI into a decoded path, letting the scheme choose how
 * that path is looked up, and wrapping the bytes read in a response. Lookups and reads hand back
 * either a ServedFile or a refusal, and serve_scheme_request alone turns those into 200 or 404.
 * Each read checks the file's size against its limit before loading anything, and the measured
 * size then fixes how many bytes are read. The origin is settled first because every answer,
 * refusals included, carries it.
 */
#include "schemes.hpp"

#include <array>
#include <fstream>
#include <system_error>

#include "app/app.hpp"
#include "files/handles.hpp"
#include "files/mime.hpp"
#include "library/preview.hpp"
#include "paths/rel_path.hpp"
#include "scheme_helpers.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"
#include "view_preview.hpp"

namespace veltro::desktop {
namespace {

namespace fs = std::filesystem;

// The returned view points into the header list, so it is valid only while that list lives
// unchanged.
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (ascii_iequal(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

// Reads the whole file, expecting `size` bytes; none on any failure.
std::optional<std::string> read_whole(const fs::path& path, std::uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  // The whole buffer is allocated up front, so callers pass a size that has already passed their
  // limit. For an empty file zero bytes are wanted and zero are read, which yields an empty string
  // rather than a failure.
  bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank since its metadata was read fails; one that grew is
  // sent as it was measured, so the size limit holds.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
  return bytes;
}

// fs::status follows links, so a link to a regular file passes here with its target's size. A
// caller that must refuse links has to check for them first, as read_viewable_file does.
std::optional<std::uint64_t> regular_file_size(const fs::path& path, std::uint64_t limit) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const auto size = fs::file_size(path, ec);
  if (ec || size > limit) return std::nullopt;
  return size;
}

// The first path component must equal one of these exactly, case included; anything else beside
// them in the assets folder is refused.
constexpr std::array<std::string_view, 5> kAssetRoots = {"projects", "mockups", "samples", "shared", "social"};

// For "shared/icons/x.svg" the front part "shared" is admitted, the parts are joined below
// assets_dir, and the result must still resolve inside that folder. From there on only the
// resolved path is used, so the file checked is the one the links led to.
std::optional<ServedFile> serve_asset_path(const App& app, std::string_view rel) {
  auto parts = split_rel_path(rel);
  if (!parts || parts->empty()) return std::nullopt;
  bool admitted = false;
  for (auto root : kAssetRoots) admitted = admitted || parts->front() == root;
  if (!admitted) return std::nullopt;
  fs::path joined = app.assets_dir;
  for (const auto& part : *parts) joined /= fs::path(part);
  auto resolved = resolve_in_root(app.assets_dir, joined);
  if (!resolved) return std::nullopt;
  std::error_code ec;
  // resolve_in_root has followed every link already; what is left must be a file.
  if (!fs::is_regular_file(fs::symlink_status(*resolved, ec)) || ec) return std::nullopt;
  return read_asset_file(*resolved);
}

// A request that gets the 404; a thumbnail's says why there is no picture.
struct Refusal {
  // Empty gives the plain 404; a value adds the header that names the problem.
  std::optional<library::PreviewProblem> problem;
};

tl::expected<ServedFile, Refusal> served_or_refused(std::optional<ServedFile> file) {
  if (!file) return tl::unexpected(Refusal{});
  return std::move(*file);
}

// A GET renders or finds the cached picture, then reads it like any other image file. A HEAD with
// no recorded failure takes the same way, so its headers describe the content a GET would send.
tl::expected<ServedFile, Refusal> serve_thumbnail(App& app, std::string_view entry_id, bool head) {
  // The page asks why a thumbnail failed with a HEAD right after the failed
  // GET: the failure just recorded answers, without rendering the file again.
  if (head) {
    if (auto failed = library::last_preview_failure(app.library, entry_id))
      return tl::unexpected(Refusal{failed->problem});
  }
  auto path = library::render_preview(app.library, entry_id);
  if (!path) return tl::unexpected(Refusal{path.error().problem});
  auto file = read_image_file(*path);
  // The cached file went away (thumbnails cleared) or changed meanwhile: the next request renders again.
  if (!file) return tl::unexpected(Refusal{library::PreviewProblem::ReadError});
  return std::move(*file);
}

// The decoded path means something different for each scheme: a file handle for vxfile, a library
// entry id for vxthumb and a relative path for vxasset. Only vxthumb can refuse with a named
// problem.
tl::expected<ServedFile, Refusal> serve(App& app, std::string_view scheme, std::string_view decoded, bool head) {
  if (scheme == kFileScheme) {
    auto path = lookup_file_handle(app.file_handles, decoded);
    if (!path) return tl::unexpected(Refusal{});
    return served_or_refused(read_viewable_file(app, *path));
  }
  if (scheme == kThumbScheme) return serve_thumbnail(app, decoded, head);
  if (scheme == kAssetScheme) return served_or_refused(serve_asset_path(app, decoded));
  return tl::unexpected(Refusal{});
}

}  // namespace

std::optional<std::string_view> SchemeResponse::header(std::string_view name) const {
  return find_header(headers, name);
}

std::string request_path(std::string_view uri) {
  std::string_view rest = uri;
  if (!rest.empty() && rest.front() != '/') {
    const auto colon = rest.find(':');
    const auto first_slash = rest.find('/');
    // A colon counts as the end of a scheme only before the first slash, so "a/b:c" stays whole.
    // Without any slash first_slash is npos, the largest value, and "vxfile:abc" still gives
    // "abc".
    if (colon != std::string_view::npos && colon < first_slash) {
      rest.remove_prefix(colon + 1);
      if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto end = rest.find_first_of("/?#");
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
      }
    }
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return "/";
  return std::string(rest);
}

std::string allowed_origin(const SchemeRequest& request) {
  auto origin = find_header(request.headers, "Origin");
  if (origin) {
    bool text = true;
    for (unsigned char c : *origin) text = text && ((c >= 0x20 && c <= 0x7E) || c == '\t');
    if (text && (*origin == kAppOriginScheme || *origin == kAppOriginHttp || *origin == kAppOriginHttps)) {
      return std::string(*origin);
    }
  }
  return std::string(kAppOriginHttp);
}

SchemeResponse base_response(int status, std::string_view origin) {
  SchemeResponse response;
  response.status = status;
  // This assignment replaces the whole list, so callers append their own headers afterwards.
  // "Vary" is needed because the allowed origin depends on the request, and a cache must not reuse
  // an answer for another origin.
  response.headers = {
      {"X-Content-Type-Options", "nosniff"},
      {"Access-Control-Allow-Origin", std::string(origin)},
      {"Vary", "Origin"},
      {"Cross-Origin-Resource-Policy", "cross-origin"},
  };
  return response;
}

SchemeResponse not_found_response(std::string_view origin) {
  SchemeResponse response = base_response(404, origin);
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  // A refusal must not be cached, or a file that becomes available later would still look missing.
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

SchemeResponse thumbnail_refused_response(std::string_view origin, library::PreviewProblem problem) {
  SchemeResponse response = not_found_response(origin);
  response.headers.emplace_back(std::string(kPreviewProblemHeader),
                                std::string(library::preview_problem_name(problem)));
  // The page reads the header from a cross-origin answer.
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(kPreviewProblemHeader));
  return response;
}

// The type comes from the name alone, so "X.PNG" is treated as "png" and the content is not
// inspected. A name that cannot be turned into text counts as having no extension.
std::optional<ServedFile> read_asset_file(const fs::path& path) {
  auto size = regular_file_size(path, kAssetSizeLimit);
  if (!size) return std::nullopt;
  auto name = file_name_text(path);
  const std::string ext = name ? unicode_lower(file_name_extension(*name)) : std::string();
  const std::string_view mime = mime_for_extension(ext);
  const bool allowed = mime == "image/svg+xml" || mime == "image/jpeg" || mime == "image/webp" ||
                       mime == "image/png" || mime.substr(0, 5) == "font/";
  if (!allowed) return std::nullopt;
  auto bytes = read_whole(path, *size);
  if (!bytes) return std::nullopt;
  return ServedFile{std::move(*bytes), std::string(mime), kAssetMaxAge};
}

// The type is settled before the bytes are loaded, so a large file of another kind is turned away
// without being read whole.
std::optional<ServedFile> read_image_file(const fs::path& path) {
  auto size = regular_file_size(path, kThumbSizeLimit);
  if (!size) return std::nullopt;
  std::string mime = detect_mime(path);
  if (mime != "image/png" && mime != "image/gif" && mime != "image/jpeg" && mime != "image/webp" &&
      mime != "image/tiff") {
    return std::nullopt;
  }
  auto bytes = read_whole(path, *size);
  if (!bytes) return std::nullopt;
  return ServedFile{std::move(*bytes), std::move(mime), std::nullopt};
}

std::optional<ServedFile> read_viewable_file(App& app, const fs::path& path) {
  std::error_code ec;
  // The link check looks at the path itself and must come before regular_file_size, which would
  // follow the link.
  const auto link_status = fs::symlink_status(path, ec);
  if (ec || fs::is_symlink(link_status)) return std::nullopt;
  auto size = regular_file_size(path, kViewableSizeLimit);
  if (!size) return std::nullopt;
  std::string mime = detect_mime(path);
  if (!is_previewable_mime(mime)) return std::nullopt;
  std::optional<ImageHeader> header;
  if (auto read = read_image_header(path, kMaxImagePixels)) header = std::move(*read);
  // The web view cannot show TIFF: it never goes out as it is.
  if (mime == "image/tiff" && !header) return std::nullopt;
  if (needs_view_preview(mime, header)) {
    // Stays empty when the time cannot be read; the preview is still requested, only without a
    // time.
    std::optional<fs::file_time_type> modified;
    if (auto time = fs::last_write_time(path, ec); !ec) modified = time;
    // The size passed is the source file's, not the PNG's. Reading *header relies on
    // needs_view_preview saying yes only when a header is there.
    auto png = view_preview_png(app.paths.cache_dir / kPreviewsFolder, path, *size, modified, *header);
    if (!png) return std::nullopt;
    return ServedFile{std::move(*png), "image/png", std::nullopt};
  }
  auto bytes = read_whole(path, *size);
  if (!bytes) return std::nullopt;
  return ServedFile{std::move(*bytes), std::move(mime), std::nullopt};
}

SchemeResponse serve_scheme_request(App& app, std::string_view scheme, const SchemeRequest& request) {
  // Declared outside the try block so the handler can still answer with the caller's origin; it is
  // empty there only if working out the origin itself threw.
  std::string origin;
  try {
    origin = allowed_origin(request);
    // Method names are compared with case, so "get" is refused.
    const bool head = request.method == "HEAD";
    if (!head && request.method != "GET") return not_found_response(origin);
    auto decoded = percent_decode_path(request_path(request.uri));
    if (!decoded) return not_found_response(origin);
    auto served = serve(app, scheme, *decoded, head);
    if (!served) {
      if (served.error().problem) return thumbnail_refused_response(origin, *served.error().problem);
      return not_found_response(origin);
    }

    SchemeResponse response = base_response(200, origin);
    response.headers.emplace_back("Content-Type", served->mime);
    // Must be taken before the bytes are moved into the body. A HEAD thus reports the full length,
    // say 5000, while its body stays empty.
    response.headers.emplace_back("Content-Length", std::to_string(served->bytes.size()));
    response.headers.emplace_back("Cache-Control", served->max_age
                                                       ? "max-age=" + std::to_string(*served->max_age)
                                                       : std::string("no-store"));
    if (!head) response.body = std::move(served->bytes);
    return response;
  } catch (...) {
    // A failing read answers this request alone with the usual 404.
    return not_found_response(origin.empty() ? kAppOriginHttp : std::string_view(origin));
  }
}

}  // namespace veltro::desktop
