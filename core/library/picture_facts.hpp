#pragma once

// What the image decoders make of a picture file's header, as the scan reads
// it: its colour mode, or why they read no picture from it. The pages that
// take pictures (print check, mockups, cut-out) read through the same
// decoders, so the library offers them a file by these facts.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "error/core_error.hpp"
#include "library/model.hpp"

namespace veltro::library {

// Why the decoders refuse a picture; a failed read says nothing about the file.
PreviewProblem decoder_problem(const PrintError& error);

// The facts of a file of kind image; none for other kinds and when the file
// could not be read (a later scan tries again).
std::optional<PictureFacts> read_picture_facts(LibraryKind kind, const std::filesystem::path& file,
                                               std::uint64_t size);

}  // namespace veltro::library
