#pragma once

// Where the signed program catalog is fetched from, tried in this order. The
// signature of each lives at the same address with ".minisig" appended. The
// addresses are build settings (config/build_settings.hpp).

#include <array>
#include <string_view>

#include "config/build_settings.hpp"

namespace veltro {

inline constexpr std::array<std::string_view, 2> kCatalogSources = {
    config::kCatalogPrimaryUrl,  // the maker's own site
    config::kCatalogMirrorUrl,   // the raw-file host of the source repository
};

}  // namespace veltro
