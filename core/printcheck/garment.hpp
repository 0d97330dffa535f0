#pragma once

// A garment colour of the brand kit, as the print check reads it.

#include <optional>
#include <string>

namespace veltro {

struct GarmentColor {
  std::string id;
  std::string name;
  std::string hex;
  std::string textile_hex;  // the fabric's colour, "#rrggbb" or "#rgb"
  std::optional<std::string> provider_color_name;
  bool heather = false;
  bool underbase = false;  // a dark garment that needs a white underbase
  std::string text_on_garment;
  bool operator==(const GarmentColor&) const = default;
};

}  // namespace veltro
