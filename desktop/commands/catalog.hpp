#pragma once

#include "app/app.hpp"
#include "commands/command.hpp"

namespace veltro::commands {

// The status of the active catalog as CatalogStatus JSON. Takes no request
// fields and does not fail once the App exists.
Reply catalog_status(App& app);

}  // namespace veltro::commands
