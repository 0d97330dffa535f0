/*
 * Names the one reason a picture cannot be cut out, CMYK colour, and finds it from the colour
 * mode.
 */
#include "bgremove/refusal.hpp"

namespace veltro {

std::string_view cutout_refusal_json(CutoutRefusal refusal) {
  switch (refusal) {
    case CutoutRefusal::Cmyk:
      break;
  }
  return "cmyk";
}

std::optional<CutoutRefusal> cutout_refusal(ColorMode mode) {
  if (mode == ColorMode::Cmyk) return CutoutRefusal::Cmyk;
  return std::nullopt;
}

}  // namespace veltro
