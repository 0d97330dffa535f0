#pragma once

// Where the signed program catalog is fetched from, tried in this order. The
// signature of each lives at the same address with ".minisig" appended.

#include <array>
#include <string_view>

namespace veltro {

inline constexpr std::array<std::string_view, 2> kCatalogSources = {
    // The maker's own site.
    "https://veltro.studio/catalog/v1/catalog.json",
    // The raw-file host of the source repository, branch main.
    "https://raw.githubusercontent.com/veltro-studio/veltro-studio/main/catalog/catalog.json",
};

}  // namespace veltro
