#pragma once

// Unicode-aware text operations (ICU).

#include <string>
#include <string_view>

namespace veltro {

// Full Unicode lower-casing (root locale).
std::string unicode_lower(std::string_view text);

}  // namespace veltro
