/*
 * Binds the general table lookup to the front end embedded in the executable.
 */
#include "assets/assets.hpp"

namespace veltro::assets {

std::optional<Asset> lookup_asset(std::string_view path) { return lookup_in_table(frontend_table(), path); }

}  // namespace veltro::assets
