#pragma once

// How install errors show an outside program's ending: its exit status in
// debug form ("Some(2)", "None") and its standard error as trimmed UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltro {

std::string exit_status_text(std::optional<std::int32_t> exit_code);

// Invalid UTF-8 replaced, surrounding white space removed.
std::string tool_stderr_text(std::string_view bytes);

}  // namespace veltro
