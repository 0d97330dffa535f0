#pragma once

#include <span>
#include <string_view>

#include "app/app.hpp"
#include "catalog/refresh.hpp"
#include "commands/command.hpp"

namespace veltro::commands {

// The status of the active catalog as CatalogStatus JSON. Takes no request
// fields and does not fail once the App exists.
Reply catalog_status(App& app);

// Refreshes the catalog from its sources and answers CatalogRefreshResult
// JSON. Takes no request fields. When every source failed, the kept error is
// the rejection (and the status' lastError). The refresh sends its own events.
Reply catalog_refresh(App& app);

// The same over another fetch and source list (tests).
Reply catalog_refresh(App& app, const CatalogFetch& fetch, std::span<const std::string_view> sources);

}  // namespace veltro::commands
