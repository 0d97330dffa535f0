#pragma once

// The front end compiled into the executable, and the content security policy
// its pages are sent with. The shell serves the table under its app scheme
// (vxapp://app/); the program never reads the front end from disk.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/table.hpp"

namespace veltro::assets {

// One answer of the page server.
struct Asset {
  std::string path;  // the table path that answered, e.g. "/index.html" for "/library"
  std::string mime;  // "Content-Type"
  std::string bytes;
  // "Content-Type", and for pages (".html") "Content-Security-Policy".
  std::vector<std::pair<std::string, std::string>> headers;
};

// The embedded front end.
AssetTable frontend_table();

// A request path of the app scheme ("/", "/index.html", "/assets/x.js"; a
// missing leading "/" is added, "%XX" escapes are decoded, a query is cut).
// Tried in order: the path itself, "{path}.html", "{path}/index.html", and
// "/index.html", so the hash router gets every unknown path. None only when
// the table has no page at all or a stored entry cannot be inflated.
std::optional<Asset> lookup_asset(std::string_view path);

// The same rules over any table (tests embed their own folder).
std::optional<Asset> lookup_in_table(const AssetTable& table, std::string_view path);

// The content type by the extension of a table path; text types carry
// "; charset=utf-8", scripts are "text/javascript" (module scripts need it).
// Unknown: "application/octet-stream".
std::string_view asset_mime(std::string_view path);

// The policy of the pages in header syntax ("directive sources; ..."),
// directives in name order. The release policy admits only the app's own
// files, the IPC channel and the three file schemes; the development policy
// (pages from the dev server on localhost:1420) also the dev server and
// inline scripts and styles.
enum class PolicyKind { Release, Development };
std::string content_security_policy(PolicyKind kind = PolicyKind::Release);

}  // namespace veltro::assets
