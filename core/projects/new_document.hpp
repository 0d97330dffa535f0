#pragma once

// The content of a new mockup or social document, from what its brand-kit
// template offers.

#include <string>
#include <vector>

#include "projects/document.hpp"

namespace veltro::projects {

// Used when the catalog has no print profile for the mockup template.
inline constexpr double kDefaultPrintWidthMm = 280.0;

// One layer of a social template as a new document sees it.
struct SocialLayerSlot {
  enum class Kind : std::uint8_t { Text, Image, Other } kind = Kind::Other;
  std::string slot;
  std::string default_text;
};

// Texts map each text slot to its default (the later layer wins), images map
// each image slot to no image; no overrides; exported as PNG.
ProjectDocument new_social_document(std::string template_id, SocialFormat format,
                                    const std::vector<SocialLayerSlot>& layers);

// The first colour of the first variant that lists one ("" when none), no
// design, the given print width at the top centre, the template's own
// background, exported at the given size.
ProjectDocument new_mockup_document(std::string template_id,
                                    const std::vector<std::vector<std::string>>& variant_color_ids, double width_mm,
                                    Size export_size);

}  // namespace veltro::projects
