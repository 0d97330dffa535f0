#pragma once

// Images the front end rendered, saved as files: their description, the
// check of the bytes, the resolution stamp of a PNG, the file name and a
// free path that is never taken over.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "projects/folder.hpp"

namespace veltro::exports {

inline constexpr std::uint64_t kMaxImageBytes = 67'108'864;

enum class ImageFormat : std::uint8_t { Png, Jpeg };

struct ExportDestination {
  struct Dialog {};
  struct Project {
    std::string project_id;
    projects::ProjectFolder folder = projects::ProjectFolder::Motive;
  };
  struct Library {
    std::string subfolder;
  };
  std::variant<Dialog, Project, Library> v;
};

struct ExportImageMeta {
  std::string file_name;
  ImageFormat format = ImageFormat::Png;
  ExportDestination destination;
  std::optional<std::uint32_t> dpi;
};

json::ReadResult<ExportImageMeta> read_export_image_meta(json::Reader& reader);

std::string_view image_extension(ImageFormat format);  // "png" or "jpg"

// Size, then the content by its magic number against the declared format.
Result<void> check_image_bytes(std::string_view bytes, ImageFormat format);

// The PNG with every pHYs chunk dropped and one for `dpi` right after IHDR.
Result<std::string> stamp_png_dpi(std::string_view png, std::uint32_t dpi);

// The sanitised stem of the last component of `file_name`, then the
// format's extension.
std::string export_file_name(std::string_view file_name, ImageFormat format);

// "name", then "stem (2).ext" … "stem (999).ext": the first name under which
// nothing exists. Only a missing entry counts as free; any other failure to
// look is reported.
Result<std::filesystem::path> unique_file_path(const std::filesystem::path& folder, std::string_view name);

// Writes `bytes` at the next free name in `folder`, published by a rename
// that never replaces: a file that appeared under the chosen name meanwhile
// moves the save on to the next name.
Result<std::filesystem::path> write_under_free_name(const std::filesystem::path& folder, std::string_view name,
                                                    std::string_view bytes);

}  // namespace veltro::exports
