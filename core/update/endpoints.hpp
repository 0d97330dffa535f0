#pragma once

// The release manifests the application's self-update asks, in this order.

#include <array>
#include <string_view>

namespace veltro {

inline constexpr std::array<std::string_view, 2> kUpdateEndpoints = {
    "https://veltro.studio/releases/latest.json",
    "https://github.com/veltro-studio/veltro-studio/releases/latest/download/latest.json",
};

}  // namespace veltro
