#pragma once

// Colour conversion of the print export through lcms2: the source's profile
// (its embedded RGB profile, else sRGB) to sRGB or Adobe RGB (1998), and the
// ICC profile the written file carries.

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "printcheck/meta.hpp"
#include "printcheck/report.hpp"

namespace veltro {

// The kind the analysis reads from the header: the embedded profile's class
// (cmyk whenever the image is CMYK), else srgb for an sRGB chunk, else none.
ImageColorProfile source_colour_kind(const ImageHeader& header);

// The standard profile of `target`, serialised as an ICC version 4 RGB display
// profile ("sRGB IEC61966-2.1" or "Adobe RGB 1998", copyright "Public Domain").
tl::expected<std::string, PrintError> build_export_icc(ColorProfile target);

// Converts RGBA8 pixels in place, relative colorimetric, alpha unchanged. No
// work when the source already is the target space. Rows are converted in
// parallel bands (0: the processors of this machine).
tl::expected<void, PrintError> convert_colour_profile(std::span<std::uint8_t> rgba, const ImageHeader& header,
                                                      ImageColorProfile source_kind, ColorProfile target,
                                                      unsigned bands = 0);

}  // namespace veltro
