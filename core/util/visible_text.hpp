#pragma once

#include <string>
#include <string_view>

namespace veltro {

// The text with every byte outside a valid UTF-8 sequence, and every control
// character (below U+0020, U+007F to U+009F), replaced by U+FFFD: the form in
// which texts from outside bytes are shown.
std::string visible_text(std::string_view bytes);

}  // namespace veltro
