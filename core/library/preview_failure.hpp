#pragma once

// The failure every preview route reports: "{label}: {cause}" under the field
// "thumbnail".

#include <string_view>

#include <fmt/format.h>

#include "error/core_error.hpp"

namespace veltro::library {

inline LibraryError preview_failure(std::string_view label, std::string_view cause) {
  return LibraryError{InvalidInput{"thumbnail", fmt::format("{}: {}", label, cause)}};
}

}  // namespace veltro::library
