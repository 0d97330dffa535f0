#include "commands/catalog.hpp"

#include "catalog/store.hpp"

namespace veltro::commands {

Reply catalog_status(App& app) { return catalog_status_json(catalog_status_snapshot(app.catalog)); }

}  // namespace veltro::commands
