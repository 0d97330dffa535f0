#include "printcheck/unsupported_variant.hpp"

#include <cassert>
#include <string_view>
#include <variant>

namespace veltro {

namespace {
constexpr std::string_view kUnsupported = "nicht unterstützt";
}  // namespace

PrintError unsupported_variant(std::string message) {
  assert(message.ends_with(kUnsupported));
  return PrintError{PrintError::Decode{std::move(message)}};
}

bool is_unsupported_variant(const PrintError& error) {
  const auto* decode = std::get_if<PrintError::Decode>(&error.v);
  return decode != nullptr && decode->message.ends_with(kUnsupported);
}

}  // namespace veltro
