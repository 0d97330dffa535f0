#pragma once

// The rules a catalog must meet beyond its shape: format and app version,
// counters and times, id forms and uniqueness, addresses and download hosts,
// sizes, safe paths and launch options, signature keys and print-profile
// limits. Checked in one fixed order; the first broken rule is the answer.
// Every source (built-in, cache, endpoints) goes through the same check.

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "download/policy.hpp"
#include "error/core_error.hpp"
#include "util/semver.hpp"
#include "util/time.hpp"

namespace veltro {

// The warnings of an accepted catalog: empty, or the catalog's own expiresAt
// text when it has expired (an expired catalog is still accepted).
using CatalogWarnings = std::vector<std::string>;

// Fails with CatalogError Schema {path, reason}, Incompatible {schemaVersion,
// minAppVersion as written} or HostNotAllowed {host}. Pure apart from reading
// the clock for the expiry warning; the second form takes the time instead.
tl::expected<CatalogWarnings, CatalogError> validate_catalog(const Catalog& catalog,
                                                             const DownloadPolicy& policy,
                                                             const SemVer& app_version);
tl::expected<CatalogWarnings, CatalogError> validate_catalog(const Catalog& catalog,
                                                             const DownloadPolicy& policy,
                                                             const SemVer& app_version, UtcTime now);

// --- The single rules, as the validation applies them --------------------------

// 1 to 40 bytes of "-"-separated non-empty parts of a-z and 0-9.
bool is_kebab_id(std::string_view id);

// An address only opened in a browser: absolute, https, no credentials. The
// error is the reason text.
tl::expected<void, std::string> check_catalog_url(std::string_view url);

// An address files are fetched from: parsed, then judged by the download
// policy. A refused host (or a port other than 443) is HostNotAllowed with the
// download client's host text; any other refusal is Schema at `path`.
tl::expected<void, CatalogError> check_catalog_download_url(const DownloadPolicy& policy,
                                                            std::string_view url, std::string_view path);

// A path inside an installed program, as the relative-path splitter takes it.
// The error is the reason "unsicherer Pfad `{}`: {}".
tl::expected<void, std::string> check_catalog_rel_path(std::string_view rel);

// One option such as --app-template=name, -b or --factory-startup.
bool is_launch_option(std::string_view arg);
// At most 4 entries, each a launch option.
bool check_launch_args(const std::vector<std::string>& args);

// At most 8 entries, each 1 to 32,768 bytes of printable ASCII, space, line
// feed and carriage return.
bool check_public_key_texts(const std::vector<std::string>& keys);

// Each entry exactly 40 hexadecimal digits, either case.
bool check_fingerprints(const std::vector<std::string>& fingerprints);

}  // namespace veltro
