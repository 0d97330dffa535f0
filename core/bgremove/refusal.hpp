#pragma once

// Why the cut-out cannot take a picture whatever its settings, known from
// the header alone, so a page can say so instead of offering a run: a CMYK
// picture is left undecoded and gives no pixels to cut. The run, its check
// command and the library's entries all ask this one rule.

#include <cstdint>
#include <optional>
#include <string_view>

#include "printcheck/meta.hpp"

namespace veltro {

enum class CutoutRefusal : std::uint8_t { Cmyk };

// "cmyk".
std::string_view cutout_refusal_json(CutoutRefusal refusal);

std::optional<CutoutRefusal> cutout_refusal(ColorMode mode);
inline std::optional<CutoutRefusal> cutout_refusal(const ImageHeader& header) {
  return cutout_refusal(header.color_mode);
}

}  // namespace veltro
