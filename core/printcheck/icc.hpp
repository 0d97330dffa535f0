#pragma once

// What an embedded ICC profile is: sRGB, Adobe RGB, Display P3, grey, CMYK
// or something else, and its description text.

#include <optional>
#include <string>
#include <string_view>

#include "printcheck/report.hpp"

namespace veltro {

struct IccClass {
  ImageColorProfile kind = ImageColorProfile::Other;
  std::optional<std::string> description;
  bool operator==(const IccClass&) const = default;
};

// Never fails: a profile that does not parse is "other" without description.
IccClass classify_icc_profile(std::string_view bytes);

// The nine colourant values (X, Y, Z of red, green, blue), D50-adapted.
struct Colorants {
  double v[9] = {};
};
// True when every value differs by less than 0.006.
bool colorants_match(const Colorants& a, const Colorants& b);

}  // namespace veltro
