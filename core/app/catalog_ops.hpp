#pragma once

// The catalog refresh of the App: its catalog store, state, event sink and
// download client.

#include <span>
#include <string_view>

#include "app/app.hpp"
#include "catalog/refresh.hpp"

namespace veltro {

// The operation behind catalog_refresh and the start-up refresh: refresh_catalog
// over the App's parts, fetching through its download client; it gives up
// when the App's background work is cancelled at exit.
Result<CatalogRefreshResult> refresh_catalog(App& app);

// The same over another fetch and source list (local test servers, fakes).
Result<CatalogRefreshResult> refresh_catalog(App& app, const CatalogFetch& fetch,
                                             std::span<const std::string_view> sources = kCatalogSources);

}  // namespace veltro
