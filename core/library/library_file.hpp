#pragma once

// The library's own file, <root>/.veltro/library.json: its name, collections
// and creation time.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/model.hpp"

namespace veltro::library {

inline constexpr std::string_view kAppFolder = ".veltro";
inline constexpr std::string_view kLibraryFileName = "library.json";

std::filesystem::path library_file_path(const std::filesystem::path& root);

// Whether `root` holds the library's own folder .veltro. A library whose library file alone went keeps
// .veltro/meta; an unmounted share's mount point has none, be it empty or holding a file of its own or
// another disk.
bool holds_app_folder(const std::filesystem::path& root);

// The cheap look whether the library is there: its root a folder that holds .veltro. `chosen_bare`: the
// user chose the folder without the library's structure, and it is the library while it is a folder.
// A few stats, nothing read; a hung mount waits as long as they do.
bool library_root_reachable(const std::filesystem::path& root, bool chosen_bare);

// None when the file does not exist. An unreadable or malformed file is Io
// (operation read, the file's path); a newer format version InvalidInput
// "library.json" "Die Bibliothek stammt von einer neueren App-Version".
tl::expected<std::optional<LibraryFile>, LibraryError> read_library_file(const std::filesystem::path& root);

std::string serialize_library_file(const LibraryFile& file);
tl::expected<void, IoError> write_library_file(const std::filesystem::path& path, const LibraryFile& file);

// The root's last component as text, or "Veltro" for a root without one.
std::string default_library_name(const std::filesystem::path& root);

}  // namespace veltro::library
