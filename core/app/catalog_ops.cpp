/*
 * Feeds the App's parts into the catalog refresh: the short form builds a download callback and
 * goes through the longer one, which adds the cancellation token of the background work.
 */
#include "app/catalog_ops.hpp"

#include "download/fetch.hpp"

namespace veltro {

Result<CatalogRefreshResult> refresh_catalog(App& app, const CatalogFetch& fetch,
                                             std::span<const std::string_view> sources) {
  return refresh_catalog(app.catalog, app.state, app.events, fetch, *app.clients.policy, app.background_cancel,
                         sources);
}

Result<CatalogRefreshResult> refresh_catalog(App& app) {
  // Holds app.clients by reference, so the callback is valid only while the App lives.
  const CatalogFetch fetch = [&clients = app.clients](const Url& url, std::uint64_t limit,
                                                      const CancellationToken& cancel) {
    return fetch_bytes(clients, url, limit, RequestPurpose::Catalog, cancel);
  };
  return refresh_catalog(app, fetch);
}

}  // namespace veltro
