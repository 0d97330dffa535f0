/*
 * Turns a request path into a ready response from a table of zlib-compressed files built into the
 * program. The path is stripped of query and fragment, percent-decoded and tried in several
 * spellings, ending with the root index page; the first hit is inflated and given its MIME type
 * and headers. HTML pages also carry a content security policy, rendered from a directive map that
 * has a release and a development variant. Nothing is cached or shared between calls, so each
 * lookup inflates its file anew.
 */
#include "assets/assets.hpp"

#include <algorithm>
#include <array>
#include <map>

#include <zlib.h>

#include "util/percent.hpp"
#include "util/text.hpp"

namespace veltro::assets {
namespace {

// Binary search, so the table must be sorted by path in plain byte order; an entry out of place
// can be missed. The result points into the table and is null when no path matches exactly, case
// included.
const EmbeddedFile* find_exact(const AssetTable& table, std::string_view path) {
  const EmbeddedFile* end = table.files + table.count;
  const EmbeddedFile* it =
      std::lower_bound(table.files, end, path, [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == end || it->path != path) return nullptr;
  return it;
}

// The recorded plain size must be exact: a longer stream makes uncompress fail, a shorter one
// leaves size below it, and both give nullopt. A recorded size of zero returns an empty string
// without reading the packed bytes.
std::optional<std::string> inflate_entry(const EmbeddedFile& file) {
  std::string plain(file.plain_size, '\0');
  if (file.plain_size == 0) return plain;
  uLongf size = static_cast<uLongf>(plain.size());
  const int rc = uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                            reinterpret_cast<const Bytef*>(file.packed.data()), static_cast<uLong>(file.packed.size()));
  if (rc != Z_OK || size != plain.size()) return std::nullopt;
  return plain;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

using Policy = std::map<std::string_view, std::string_view>;

Policy release_policy() {
  return {
      {"base-uri", "'none'"},
      // vxthumb: the library asks a failed thumbnail why it failed.
      {"connect-src",
       "ipc: http://ipc.localhost vxfile: vxthumb: vxasset: http://vxfile.localhost http://vxthumb.localhost "
       "http://vxasset.localhost"},
      {"default-src", "'none'"},
      {"font-src", "'self' vxasset: http://vxasset.localhost"},
      {"form-action", "'none'"},
      {"frame-ancestors", "'none'"},
      {"frame-src", "'none'"},
      {"img-src",
       "'self' data: blob: vxfile: vxthumb: vxasset: http://vxfile.localhost http://vxthumb.localhost "
       "http://vxasset.localhost"},
      {"media-src", "'self' vxfile: http://vxfile.localhost"},
      {"object-src", "'none'"},
      {"script-src", "'self'"},
      {"style-src", "'self'"},
      {"style-src-attr", "'unsafe-inline'"},
      {"worker-src", "'self' blob:"},
  };
}

Policy development_policy() {
  Policy policy = release_policy();
  // Without this directive browsers fall back to style-src for style attributes, and that allows
  // inline styles below.
  policy.erase("style-src-attr");
  // Assignment replaces the whole release value, so the release sources have to be repeated here;
  // a source added there must be added here too.
  policy["connect-src"] =
      "ipc: http://ipc.localhost vxfile: vxthumb: vxasset: http://vxfile.localhost http://vxthumb.localhost "
      "http://vxasset.localhost ws://localhost:1420 http://localhost:1420";
  policy["font-src"] = "'self' vxasset: http://vxasset.localhost http://localhost:1420";
  policy["img-src"] =
      "'self' data: blob: vxfile: vxthumb: vxasset: http://vxfile.localhost http://vxthumb.localhost "
      "http://vxasset.localhost http://localhost:1420";
  policy["script-src"] = "'self' 'unsafe-inline'";
  policy["style-src"] = "'self' 'unsafe-inline'";
  return policy;
}

}  // namespace

std::string_view asset_mime(std::string_view path) {
  struct Type {
    std::string_view ext;
    std::string_view mime;
  };
  static constexpr std::array<Type, 17> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  }};
  // Cutting at the last slash first keeps a dot in a directory name from counting as an extension:
  // "/v1.2/readme" has none.
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A name whose only dot is its first character, such as ".html", counts as having no extension.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string ext = ascii_lower(name.substr(dot));
  for (const auto& type : kTypes) {
    if (type.ext == ext) return type.mime;
  }
  return "application/octet-stream";
}

std::string content_security_policy(PolicyKind kind) {
  const Policy policy = kind == PolicyKind::Release ? release_policy() : development_policy();
  std::string text;
  // The map iterates in key order, so the text is the same on every call and starts "base-uri
  // 'none'; connect-src ...".
  for (const auto& [directive, sources] : policy) {
    if (!text.empty()) text += "; ";
    text.append(directive).append(" ").append(sources);
  }
  return text;
}

std::optional<Asset> lookup_in_table(const AssetTable& table, std::string_view raw) {
  // A path whose escapes do not decode is looked up as it came.
  const std::string_view encoded = raw.substr(0, raw.find_first_of("?#"));
  std::string path = percent_decode_text(encoded).value_or(std::string(encoded));
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');

  // Order is priority. "/settings" tries "/settings", "/settings.html", "/settings/index.html",
  // then "/index.html", so an unknown path gets the root page rather than nullopt as long as the
  // table holds one.
  const std::string candidates[] = {
      path,
      path + ".html",
      (ends_with(path, "/") ? path : path + "/") + "index.html",
      "/index.html",
  };
  const EmbeddedFile* found = nullptr;
  for (const auto& candidate : candidates) {
    found = find_exact(table, candidate);
    if (found) break;
  }
  if (!found) return std::nullopt;
  auto bytes = inflate_entry(*found);
  // A damaged entry ends the lookup; later candidates are not tried.
  if (!bytes) return std::nullopt;

  Asset asset;
  asset.path = std::string(found->path);
  // Typed by the file found, not the path asked for, so a fallback to the index page is served as
  // HTML.
  asset.mime = std::string(asset_mime(found->path));
  asset.bytes = std::move(*bytes);
  asset.headers.emplace_back("Content-Type", asset.mime);
  if (ends_with(found->path, ".html")) {
    asset.headers.emplace_back("Content-Security-Policy", content_security_policy(PolicyKind::Release));
  }
  return asset;
}

}  // namespace veltro::assets
