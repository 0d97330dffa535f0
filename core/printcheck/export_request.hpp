#pragma once

// The requests of the print export and the print overlay, read from the
// command's "req" object. Form only: ranges and references are checked later
// by the command and the pipeline.

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalog.hpp"
#include "json/reader.hpp"

namespace veltro {

enum class ExportArea : std::uint8_t { Trimmed, FullArea };
enum class SemiTransparencyFix : std::uint8_t { Keep, Threshold, BlendWithGarment, Halftone };
enum class DestinationKind : std::uint8_t { Dialog, BesideSource, Library, Project };

struct ExportFixes {
  bool clean_ghost_pixels = false;
  SemiTransparencyFix semi_transparency = SemiTransparencyFix::Keep;
  bool near_black_to_pure_black = false;
  bool operator==(const ExportFixes&) const = default;
};

struct PrintDestination {
  DestinationKind kind = DestinationKind::Dialog;
  std::string project_id;  // kind Project only
  bool operator==(const PrintDestination&) const = default;
};

struct PrintExportOptions {
  ExportArea mode = ExportArea::Trimmed;
  double planned_width_mm = 0.0;
  double offset_top_mm = 0.0;
  double offset_center_mm = 0.0;
  bool allow_upscale = false;
  ColorProfile color_profile = ColorProfile::AdobeRgb;
  ExportFixes fixes;
  bool write_placement_json = false;
  PrintDestination destination;
  bool operator==(const PrintExportOptions&) const = default;
};

struct PrintExportReq {
  std::string handle_id;
  std::string profile_id;
  std::optional<std::string> garment_color_id;
  std::optional<PrintTechnique> technique;
  PrintExportOptions options;
  bool operator==(const PrintExportReq&) const = default;
};

enum class OverlayKind : std::uint8_t { SemiTransparent, GhostPixels, Bounds, ThinLines, AlphaOnly };
// "SemiTransparent", "GhostPixels", ... as the overlay file names use them.
std::string_view overlay_kind_title(OverlayKind kind);

struct PrintOverlayReq {
  std::string handle_id;
  std::string profile_id;
  OverlayKind overlay = OverlayKind::SemiTransparent;
  bool operator==(const PrintOverlayReq&) const = default;
};

// Keys in any order, unknown keys skipped, a repeated key counts with its
// last value; every key required and null refused, except garmentColorId and
// technique, which read as none when missing or null.
json::ReadResult<PrintExportReq> read_print_export_req(json::Reader& reader);
json::ReadResult<PrintOverlayReq> read_print_overlay_req(json::Reader& reader);

}  // namespace veltro
