#pragma once

// Fetching the signed catalog from the built-in sources and making it the
// active one. Sources are tried in order; the first one that yields a usable
// catalog ends the refresh. A catalog older than the highest sequence ever
// accepted is refused, one equal to the active catalog changes nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "catalog/endpoints.hpp"
#include "catalog/store.hpp"
#include "download/policy.hpp"
#include "error/core_error.hpp"
#include "events/events.hpp"
#include "jobs/cancel.hpp"
#include "json/writer.hpp"
#include "state/state.hpp"

namespace veltro {

// Fetches one whole body of at most `limit` bytes, giving up when `cancel`
// fires. The real one is the download client's fetch_bytes with purpose
// catalog; tests pass their own.
using CatalogFetch = std::function<tl::expected<std::string, DownloadError>(
    const Url& url, std::uint64_t limit, const CancellationToken& cancel)>;

// What catalog_refresh answers.
struct CatalogRefreshResult {
  CatalogStatus status;
  bool changed = false;  // the refresh replaced the active catalog

  bool operator==(const CatalogRefreshResult&) const = default;
};

// {"status": CatalogStatus, "changed": bool}, in this order.
void write_catalog_refresh_result(json::Writer& writer, const CatalogRefreshResult& result);
std::string catalog_refresh_result_json(const CatalogRefreshResult& result);

// How much a failed source's error tells the user when every source failed;
// a later error replaces the kept one only with a strictly higher rank.
// 4: cancelled; 3: rollback, incompatible; 2: bad signature, unknown key;
// 1: everything else.
int catalog_error_rank(const CatalogError& error);

// The store step of a refresh: tries each source (the signature at the same
// address plus ".minisig"), loads what it fetched against the store's keys
// and `policy`, and applies the first usable catalog with accept_fetched.
// Gives whether the active catalog changed, or the kept error of all failed
// sources. Every failed source is logged at information level. Holds the
// store's refresh lock throughout and records the outcome in its status.
tl::expected<bool, CatalogError> refresh_from_sources(
    CatalogStore& store, const CatalogFetch& fetch, const DownloadPolicy& policy,
    const CancellationToken& cancel, std::span<const std::string_view> sources = kCatalogSources);

// A whole refresh: the store step, then the store's highest sequence saved in
// `state` (whatever the outcome; a failed save is ignored), then, when the
// catalog changed, "catalog:updated" and "programs:changed" (catalogChanged)
// through `events`, in this order.
Result<CatalogRefreshResult> refresh_catalog(CatalogStore& store, StateStore& state, const EventSink& events,
                                             const CatalogFetch& fetch, const DownloadPolicy& policy,
                                             std::span<const std::string_view> sources = kCatalogSources);
// The same, giving up with Cancelled once `cancel` fires.
Result<CatalogRefreshResult> refresh_catalog(CatalogStore& store, StateStore& state, const EventSink& events,
                                             const CatalogFetch& fetch, const DownloadPolicy& policy,
                                             const CancellationToken& cancel,
                                             std::span<const std::string_view> sources = kCatalogSources);

}  // namespace veltro
