#pragma once

// The application's own public addresses (build settings, no trailing slash;
// see config/build_settings.hpp).

#include <string_view>

#include "config/build_settings.hpp"

namespace veltro {

inline constexpr std::string_view kSiteBaseUrl = config::kSiteBaseUrl;
inline constexpr std::string_view kSourceRepositoryUrl = config::kSourceRepositoryUrl;

}  // namespace veltro
