#pragma once

// The application's own public addresses (build settings, no trailing slash).

#include <string_view>

namespace veltro {

inline constexpr std::string_view kSiteBaseUrl = "https://veltro.studio";
inline constexpr std::string_view kSourceRepositoryUrl = "https://github.com/veltro-studio/veltro-studio";

}  // namespace veltro
