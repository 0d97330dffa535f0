/*
 * Decides from a picture's header which uses can take it and names the reason when one cannot. A
 * header that was read is judged by its colour mode, while a failed read is sorted into a refusal
 * or into an error that says nothing about the picture. The results can be written as JSON.
 */
#include "printcheck/picture_roads.hpp"

#include <array>
#include <cstddef>
#include <variant>

#include "printcheck/unsupported_variant.hpp"
#include "util/image.hpp"
#include "util/overloaded.hpp"

namespace veltro {

std::string_view road_refusal_json(RoadRefusal refusal) {
  // Indexed by the enumerator's value, so the order must follow RoadRefusal: Unreadable is 3 and
  // gives "unreadable".
  static constexpr std::array<std::string_view, 4> names{"cmyk", "tooLarge", "unsupported", "unreadable"};
  return names[static_cast<std::size_t>(refusal)];
}

void write_road_refusal(json::Writer& w, const std::optional<RoadRefusal>& refusal) {
  if (refusal) w.string(road_refusal_json(*refusal));
  else w.null();
}

std::string road_check_json(const std::optional<RoadRefusal>& refusal) {
  json::Writer writer;
  writer.begin_object().key("refusal");
  write_road_refusal(writer, refusal);
  writer.end_object();
  return writer.take();
}

PictureRoads picture_roads(ColorMode mode) {
  if (mode == ColorMode::Cmyk) return PictureRoads{std::nullopt, RoadRefusal::Cmyk, RoadRefusal::Cmyk};
  return PictureRoads{};
}

PictureRoads refused_roads(RoadRefusal refusal) { return PictureRoads{refusal, refusal, refusal}; }

std::optional<RoadRefusal> header_refusal(const PrintError& error) {
  // Asked first, because the visit's catch-all would call such an error Unreadable.
  if (is_unsupported_variant(error)) return RoadRefusal::Unsupported;
  // The exact overloads win over the generic one, so an error type added later counts as
  // Unreadable until it gets its own line.
  return std::visit(Overloaded{
                        [](const PrintError::TooLarge&) -> std::optional<RoadRefusal> { return RoadRefusal::TooLarge; },
                        [](const PrintError::OutOfMemory&) -> std::optional<RoadRefusal> { return std::nullopt; },
                        [](const IoError&) -> std::optional<RoadRefusal> { return std::nullopt; },
                        [](const Cancelled&) -> std::optional<RoadRefusal> { return std::nullopt; },
                        [](const auto&) -> std::optional<RoadRefusal> { return RoadRefusal::Unreadable; },
                    },
                    error.v);
}

tl::expected<PictureRoads, PrintError> read_picture_roads(const std::filesystem::path& file) {
  // Two results are nested here: the outer one fails when the guard caught a panic, the inner one
  // is the header read itself. A caught panic is returned as an error, not as a refusal.
  auto guarded = catch_decoder_panic("Bildkopf", [&] { return read_image_header(file, kMaxImagePixels); });
  if (!guarded) return tl::unexpected(PrintError{PrintError::Decode{guarded.error()}});
  if (*guarded) return picture_roads(**guarded);
  // Only an error without a refusal reaches the last return, so a caller can tell a refused
  // picture from a read worth repeating.
  if (auto refusal = header_refusal(guarded->error())) return refused_roads(*refusal);
  return tl::unexpected(std::move(guarded->error()));
}

}  // namespace veltro
