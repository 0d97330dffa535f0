#pragma once

// Opening an image file for the C decoders: a stdio stream with an 8 KiB
// buffer, closed when it goes away; and the version of a file, by which a
// decoded picture is known to be that file as it is now.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro {

struct ImageFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ImageFile = std::unique_ptr<std::FILE, ImageFileCloser>;

// Failure: PrintError Io with operation read and the path.
tl::expected<ImageFile, PrintError> open_image_file(const std::filesystem::path& path);

// PrintError Io of a failed read of `path` (errno as it is now).
PrintError image_read_error(const std::filesystem::path& path);

// Size and modification time: a file rewritten in place changes one of them.
struct ImageFileVersion {
  std::uint64_t size = 0;
  std::filesystem::file_time_type modified{};
  bool operator==(const ImageFileVersion&) const = default;
};
// Failure: PrintError Io with operation read and the path.
tl::expected<ImageFileVersion, PrintError> read_image_file_version(const std::filesystem::path& path);

}  // namespace veltro
