#pragma once

// A refusal of the root-bound path helpers as the library's own error: the
// path rule that refused, or the I/O failure on the way.

#include <variant>

#include "error/core_error.hpp"
#include "paths/rel_path.hpp"

namespace veltro::library {

inline LibraryError library_error_from(const RootPathError& error) {
  return std::visit([](const auto& e) { return LibraryError{e}; }, error.v);
}

}  // namespace veltro::library
