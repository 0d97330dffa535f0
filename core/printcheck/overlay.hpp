#pragma once

// Overlay layers of the print check: one problem class of an image drawn as
// a transparent RGBA layer of the image's size, written as a PNG.

#include <filesystem>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/export_request.hpp"

namespace veltro {

// The layer alone (tests and the renderer).
tl::expected<RgbaImage, PrintError> draw_print_overlay(const LoadedImage& image, const AlphaRules& rules,
                                                       OverlayKind kind);

// Draws the layer, encodes it (RGBA, no other chunks, fastest deflate) and
// replaces the file at `out` atomically.
tl::expected<void, PrintError> render_print_overlay(const LoadedImage& image, const PrintProfile& profile,
                                                    OverlayKind kind, const std::filesystem::path& out);

}  // namespace veltro
