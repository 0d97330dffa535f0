#pragma once

// The one road by which a catalog text becomes a catalog the program uses:
// size bound, detached minisign signature, strict reading, validation. The
// built-in copy, the cached copy and every fetched copy all pass through it.
// No state; safe on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "download/policy.hpp"
#include "error/core_error.hpp"
#include "util/semver.hpp"
#include "verify/minisign.hpp"

namespace veltro {

// Where a catalog text came from.
enum class CatalogSource : std::uint8_t { Remote, Cache, Embedded };

// "remote", "cache", "embedded".
std::string_view catalog_source_name(CatalogSource source);

// The largest catalog text accepted, in bytes (2 MiB; exactly this many pass).
inline constexpr std::size_t kCatalogMaxBytes = 2 * 1024 * 1024;

// A loaded, validated catalog. Never changed once built; the store swaps it
// as a whole, and readers keep the shared Catalog alive as long as they need.
struct LoadedCatalog {
  // What validation noted without refusing: at most the catalog's expiresAt
  // text, when it had already expired at load time.
  std::vector<std::string> warnings;
  // The address it was fetched from; set for remote only.
  std::optional<std::string> source_url;
  std::shared_ptr<const Catalog> catalog;
  // SHA-256 of the raw bytes exactly as checked.
  std::array<unsigned char, 32> raw_sha256{};
  CatalogSource source = CatalogSource::Embedded;

  bool expired() const { return !warnings.empty(); }
};

// Bounds the size, checks the signature against the trusted keys (pre-hashed
// form only, over the bytes exactly as given), reads and validates the
// document, in that order; the first failure ends the load.
tl::expected<LoadedCatalog, CatalogError> load_catalog(std::string_view text, std::string_view signature_text,
                                                       std::span<const TrustedKey> trusted_keys,
                                                       const DownloadPolicy& policy,
                                                       const SemVer& program_version, CatalogSource source,
                                                       std::optional<std::string> source_url = std::nullopt);

}  // namespace veltro
