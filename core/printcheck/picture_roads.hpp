#pragma once

// Where a picture can go, known from its header alone: the print check, the
// mockup page and the cut-out each read it through these decoders, so each
// road says here why it cannot take a picture. The library's entries, the
// checks before a run and the runs themselves ask this one answer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/writer.hpp"
#include "printcheck/meta.hpp"

namespace veltro {

// Why a road cannot take a picture: CMYK (read, but no pixels to draw or
// cut), more pixels than the decoders take, a variant they do not read, or
// no readable picture at all.
enum class RoadRefusal : std::uint8_t { Cmyk, TooLarge, Unsupported, Unreadable };

// "cmyk", "tooLarge", "unsupported", "unreadable".
std::string_view road_refusal_json(RoadRefusal refusal);

// The refusal's name, or null.
void write_road_refusal(json::Writer& w, const std::optional<RoadRefusal>& refusal);

// The answer of a road's check before a page offers it (the cut-out's run,
// the mockup's motif): {"refusal":null} or {"refusal":"cmyk"}, "tooLarge",
// "unsupported", "unreadable".
std::string road_check_json(const std::optional<RoadRefusal>& refusal);

struct PictureRoads {
  std::optional<RoadRefusal> print;
  std::optional<RoadRefusal> mockup;
  std::optional<RoadRefusal> cutout;
  bool operator==(const PictureRoads&) const = default;
};

// A header the decoders read. The print check reports a CMYK picture without
// its pixels; the mockup and the cut-out need pixels.
PictureRoads picture_roads(ColorMode mode);
inline PictureRoads picture_roads(const ImageHeader& header) { return picture_roads(header.color_mode); }

// The same refusal on every road.
PictureRoads refused_roads(RoadRefusal refusal);

// A header the decoders refused: the refusal in the file, or none when the
// read failed for a reason outside it (the file gone, a drive dropped, memory
// that ran out, a cancel), so nothing is known yet.
std::optional<RoadRefusal> header_refusal(const PrintError& error);

// The roads of a picture file, its header read under the decoders' guard.
// Fails only when nothing is known yet: the error of that read.
tl::expected<PictureRoads, PrintError> read_picture_roads(const std::filesystem::path& file);

}  // namespace veltro
