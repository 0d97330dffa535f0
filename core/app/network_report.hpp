#pragma once

// The network report of the App: what network_info answers and what the
// diagnostics archive stores as "network.json".

#include "app/app.hpp"
#include "settings/network_info.hpp"

namespace veltro {

// A settings snapshot and a copy of the request log, each under its own lock
// only for the copy. Never fails.
NetworkInfo list_network_endpoints(const App& app);

}  // namespace veltro
