#pragma once

// Unicode-aware text operations (ICU).

#include <string>
#include <string_view>

namespace veltro {

// Full Unicode lower-casing (root locale).
std::string unicode_lower(std::string_view text);

// A letter or a digit of any script: alphabetic, or numeric (decimal digits,
// letter numbers such as Roman numerals, other numbers such as "½").
bool is_unicode_alnum(char32_t cp);

}  // namespace veltro
