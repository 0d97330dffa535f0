#pragma once

// The pixel steps of the print export on RGBA8 buffers: the motif cut from
// its source and resampled, repaired, and placed on the canvas.

#include <array>
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/export_geometry.hpp"
#include "printcheck/export_request.hpp"
#include "printcheck/garment.hpp"

namespace veltro {

// The 8 × 8 ordered-dither matrix of the halftone fix, [y mod 8][x mod 8].
extern const std::array<std::array<std::uint8_t, 8>, 8> kBayer8;

// The crop x0 … x1 − 1, y0 … y1 − 1 of `source` at target size: a plain copy
// when the size does not change, else Lanczos-3 with alpha weighting.
tl::expected<RgbaImage, PrintError> resize_rgba(const RgbaImage& source, std::uint32_t x0, std::uint32_t y0,
                                                std::uint32_t x1, std::uint32_t y1, std::uint32_t target_width,
                                                std::uint32_t target_height, const CancellationToken& cancel);

// The semi-transparency fix on the solid semi-transparent pixels, then the
// near-black fix. The garment is checked before any pixel changes.
tl::expected<void, PrintError> apply_export_fixes(RgbaImage& motif, bool near_black_to_pure_black,
                                                  SemiTransparencyFix fix, const std::optional<GarmentColor>& garment,
                                                  const AlphaRules& rules);

// The motif on a transparent canvas of the geometry's size at its offset; the
// motif itself when the sizes agree.
tl::expected<RgbaImage, PrintError> place_on_canvas(RgbaImage motif, const ExportGeometry& geometry);

}  // namespace veltro
