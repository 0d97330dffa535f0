#include "install/tool_output.hpp"

#include "util/text.hpp"

namespace veltro {

std::string exit_status_text(std::optional<std::int32_t> exit_code) {
  if (!exit_code) return "None";
  return "Some(" + std::to_string(*exit_code) + ")";
}

std::string tool_stderr_text(std::string_view bytes) {
  return std::string(trim_unicode_space(lossy_utf8(bytes)));
}

}  // namespace veltro
