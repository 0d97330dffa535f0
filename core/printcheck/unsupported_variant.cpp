/*
 * Sets the flag that marks a decode error as a refused variant and tests for it; other error kinds
 * yield false.
 */
#include "printcheck/unsupported_variant.hpp"

#include <variant>

namespace veltro {

PrintError unsupported_variant(std::string message) {
  return PrintError{PrintError::Decode{std::move(message), true}};
}

bool is_unsupported_variant(const PrintError& error) {
  const auto* decode = std::get_if<PrintError::Decode>(&error.v);
  return decode != nullptr && decode->unsupported_variant;
}

}  // namespace veltro
