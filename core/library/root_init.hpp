#pragma once

// Turning a folder into a library: the standard folders, the readme and
// .veltro/library.json, each made only where it is missing.

#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro::library {

inline constexpr std::string_view kReadmeName = "LIESMICH.txt";
std::string_view readme_text();

// In order: .veltro/meta, Projekte, Vorlagen, 3D, Motive, Schriften,
// Paletten, the readme, library.json. A valid library.json stays as it is;
// an unreadable or newer one fails. What was made before a failure stays.
tl::expected<void, LibraryError> initialize_library_root(const std::filesystem::path& root);

// The last step of that alone: .veltro/library.json with the folder's name and the three collections,
// written only where it is missing; a valid one stays as it is, an unreadable or newer one fails.
tl::expected<void, LibraryError> ensure_library_file(const std::filesystem::path& root);

}  // namespace veltro::library
