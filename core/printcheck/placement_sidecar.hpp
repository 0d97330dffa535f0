#pragma once

// The placement sidecar written beside an exported print file: which product
// and print area the file is for, its printed width and position, and the
// file's name and SHA-256, for the print service.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"

namespace veltro {

struct PlacementSidecar {
  std::string product;
  std::string processingarea_type;
  std::string processingmethod;
  double width_mm = 0.0;
  double offset_top_mm = 0.0;
  double offset_center_mm = 0.0;
  std::string file;
  std::string sha256;
  std::uint32_t width_px = 0, height_px = 0;
  ColorProfile color_profile = ColorProfile::AdobeRgb;
  std::string created_at;
  bool operator==(const PlacementSidecar&) const = default;
};

// "{stem}.shirtigo.json" beside the PNG; the stem "export" when the path has
// no file name.
std::filesystem::path placement_sidecar_path(const std::filesystem::path& png_path);

// width_mm is rounded to two decimals here.
PlacementSidecar build_placement_sidecar(const PrintProfile& profile, double width_mm, double offset_top_mm,
                                         double offset_center_mm, std::uint32_t width_px, std::uint32_t height_px,
                                         PrintTechnique technique, ColorProfile color_profile, std::string file_name,
                                         std::string sha256_hex, std::string created_at);

// Pretty JSON, two-space indent, one line feed at the end.
std::string placement_sidecar_json(const PlacementSidecar& sidecar);

// Replaces the sidecar atomically; the write's failure as PrintError Io.
tl::expected<void, PrintError> write_placement_json(const std::filesystem::path& path,
                                                    const PlacementSidecar& sidecar);

// A free name for an export: nothing under the picture's name and, when a
// sidecar goes with it, nothing under the sidecar's name either.
bool export_name_free(const std::filesystem::path& png_path, bool with_sidecar);

// Whether the entry at `path` is a placement sidecar this program wrote: a
// plain file (no link) that reads as one, so replacing it loses nothing of
// the user's.
bool is_placement_sidecar_file(const std::filesystem::path& path);

// How the sidecar takes its place beside the picture.
enum class SidecarPlace : std::uint8_t {
  New,         // its name was chosen free with the picture's: never replaces an entry
  ReplaceOwn,  // the user answered for the picture only: replaces a placement sidecar, nothing else
};

// Writes the sidecar at `path` by `place`. None when it was written; the
// note why it was not (German, for the export's answer) when the name holds
// an entry it may not replace. A failed write is the error.
tl::expected<std::optional<std::string>, PrintError> place_placement_json(const std::filesystem::path& path,
                                                                          const PlacementSidecar& sidecar,
                                                                          SidecarPlace place);

}  // namespace veltro
