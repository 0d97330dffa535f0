#pragma once

// PNG stand-ins for registered image files the web view cannot show well:
// TIFF files, 16-bit images and images with an edge over 4096 pixels.

#include <filesystem>
#include <optional>
#include <string>

#include "printcheck/meta.hpp"

namespace veltro::desktop {

inline constexpr std::uint32_t kViewPreviewEdge = 4096;

// Whether a file of this sniffed type and header goes out as a PNG preview.
// A TIFF always does once its header reads; other types only when the header
// read and shows 16 bits or an edge over 4096.
bool needs_view_preview(std::string_view mime, const std::optional<ImageHeader>& header);

// The preview's PNG bytes: from the cache folder when this version of the
// file was converted before, else decoded, shrunk to a longer edge of 4096,
// encoded and stored there (the folder pruned to its last 40 entries). None
// when the file cannot be converted.
std::optional<std::string> view_preview_png(const std::filesystem::path& previews_dir,
                                            const std::filesystem::path& source, std::uint64_t size,
                                            std::optional<std::filesystem::file_time_type> modified,
                                            const ImageHeader& header);

}  // namespace veltro::desktop
