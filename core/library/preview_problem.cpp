/*
 * Looks the text up by the enum's numeric value, so the array must keep the enum's order and gain
 * a name with each new value.
 */
#include "library/preview_problem.hpp"

#include <array>
#include <cstddef>

namespace veltro::library {

std::string_view preview_problem_name(PreviewProblem problem) {
  static constexpr std::array<std::string_view, 7> names{"empty",    "notPicture",  "damaged",  "cmyk",
                                                         "tooLarge", "unsupported", "readError"};
  return names[static_cast<std::size_t>(problem)];
}

}  // namespace veltro::library
