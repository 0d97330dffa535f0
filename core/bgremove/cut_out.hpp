#pragma once

// The colour-key cut-out of one image file into a PNG with transparency, run
// as one blocking task: load, key colour, fill, cut, encode, one atomic write.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "bgremove/color_key.hpp"
#include "bgremove/run_slots.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "printcheck/meta.hpp"
#include "printcheck/picture_roads.hpp"

namespace veltro {

enum class BgRemoveStage : std::uint8_t { Load, Infer, Compose, Encode };

// "load", "infer", "compose", "encode".
std::string_view bgremove_stage_json(BgRemoveStage stage);

// The loader's limits for a cut-out: the decoders' own, which the roads
// answer by.
inline constexpr std::uint64_t kCutoutMaxPixels = kMaxImagePixels;

// Reads the file's header only: the cut-out's road answer, also for a picture
// the decoders refuse. Fails only with a read that says nothing of the file.
Result<std::optional<RoadRefusal>> check_cutout_source(const std::filesystem::path& source);

struct ColorKeyCutout {
  std::filesystem::path source;
  std::filesystem::path output;
  double tolerance = 24;
  ColorKeySample sample = ColorKeySample::Corners;
  CancellationToken cancel;
  std::function<void(BgRemoveStage)> stage;  // may be empty
};

// Reports load, compose and encode, and answers how much of the picture the
// cut took away. Fails with the loader's PrintError, with invalid input on
// "handleId" for a refused picture or one without size, Cancelled
// (while waiting for a slot, loading or filling), the PNG encoder's failure
// or the IoError of the write; no output file then.
Result<CutoutRemoved> remove_background_color_key(const ColorKeyCutout& run,
                                                  CutoutSlots& slots = shared_cutout_slots());

// Removes the regular files left in the cut-out folder by an earlier run of
// the program (their handles died with it). Failures are only logged.
void prune_cutout_folder(const std::filesystem::path& folder);

}  // namespace veltro
