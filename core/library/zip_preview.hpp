#pragma once

// The picture a ZIP-based document (Krita, OpenRaster) carries inside.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro::library {

inline constexpr std::uint64_t kMaxEmbeddedPreviewBytes = 67'108'864;
// The cause when the archive is sound but carries neither picture.
inline constexpr std::string_view kNoEmbeddedPreview = "kein eingebettetes Vorschaubild";

// The bytes of the first of `names` that is present, opens and declares at
// most 64 MiB; an IoError when the file cannot be opened, a preview failure
// labelled "ZIP" otherwise.
tl::expected<std::string, LibraryError> zip_embedded_preview(const std::filesystem::path& path,
                                                             const std::array<std::string_view, 2>& names);

}  // namespace veltro::library
