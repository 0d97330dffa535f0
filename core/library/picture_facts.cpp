#include "library/picture_facts.hpp"

#include "printcheck/unsupported_variant.hpp"
#include "util/image.hpp"
#include "util/overloaded.hpp"

namespace veltro::library {

PreviewProblem decoder_problem(const PrintError& error) {
  if (is_unsupported_variant(error)) return PreviewProblem::Unsupported;
  return std::visit(Overloaded{
                        [](const PrintError::TooLarge&) { return PreviewProblem::TooLarge; },
                        [](const PrintError::UnsupportedFormat&) { return PreviewProblem::NotPicture; },
                        [](const IoError&) { return PreviewProblem::ReadError; },
                        // Memory that ran out says nothing of the file: another try later.
                        [](const PrintError::OutOfMemory&) { return PreviewProblem::ReadError; },
                        [](const Cancelled&) { return PreviewProblem::ReadError; },
                        [](const auto&) { return PreviewProblem::Damaged; },
                    },
                    error.v);
}

std::optional<PictureFacts> read_picture_facts(LibraryKind kind, const std::filesystem::path& file,
                                               std::uint64_t size) {
  if (kind != LibraryKind::Image) return std::nullopt;
  if (size == 0) return PictureFacts{std::nullopt, PreviewProblem::Empty};
  // Under the decoders' guard, as every read of a picture: what escapes the
  // header reader fails this read alone, as the preview's guard counts it,
  // not the walk.
  auto guarded = catch_decoder_panic("Bildkopf", [&] { return read_image_header(file, kMaxImagePixels); });
  if (!guarded) return std::nullopt;
  const auto& header = *guarded;
  if (header) return PictureFacts{header->color_mode, std::nullopt};
  const PreviewProblem problem = decoder_problem(header.error());
  if (problem == PreviewProblem::ReadError) return std::nullopt;
  return PictureFacts{std::nullopt, problem};
}

}  // namespace veltro::library
