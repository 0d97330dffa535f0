/*
 * Joins the App's settings and its request log into one report.
 */
#include "app/network_report.hpp"

namespace veltro {

NetworkInfo list_network_endpoints(const App& app) { return network_info(app.settings, *app.request_log); }

}  // namespace veltro
