#pragma once

// Why a library file got no preview, as far as the page showing it cares: no
// readable picture at all (empty, not a picture, damaged), a picture the
// preview does not draw (CMYK, too large, a variant the decoders do not read),
// or a failed read that may work next time (a shared folder that dropped, the
// file gone meanwhile, memory that ran out).

#include <cstdint>
#include <string_view>

namespace veltro::library {

enum class PreviewProblem : std::uint8_t { Empty, NotPicture, Damaged, Cmyk, TooLarge, Unsupported, ReadError };

// "empty", "notPicture", "damaged", "cmyk", "tooLarge", "unsupported", "readError".
std::string_view preview_problem_name(PreviewProblem problem);

}  // namespace veltro::library
