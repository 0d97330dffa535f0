#include "commands/catalog.hpp"

#include "app/catalog_ops.hpp"
#include "catalog/refresh.hpp"
#include "catalog/store.hpp"

namespace veltro::commands {

Reply catalog_status(App& app) { return catalog_status_json(catalog_status_snapshot(app.catalog)); }

namespace {

Reply refresh_reply(Result<CatalogRefreshResult> result) {
  if (!result) return reject(result.error());
  return catalog_refresh_result_json(*result);
}

}  // namespace

Reply catalog_refresh(App& app) { return refresh_reply(refresh_catalog(app)); }

Reply catalog_refresh(App& app, const CatalogFetch& fetch, std::span<const std::string_view> sources) {
  return refresh_reply(refresh_catalog(app, fetch, sources));
}

}  // namespace veltro::commands
