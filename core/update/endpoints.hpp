#pragma once

// The release manifests the application's self-update asks, in this order
// (build settings, config/build_settings.hpp).

#include <array>
#include <string_view>

#include "config/build_settings.hpp"

namespace veltro {

inline constexpr std::array<std::string_view, 2> kUpdateEndpoints = {
    config::kUpdatePrimaryUrl,
    config::kUpdateMirrorUrl,
};

}  // namespace veltro
