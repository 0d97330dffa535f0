#pragma once

// How the library treats a file from its name alone: skipped or not, its
// kind, MIME type and opening program. Pure; never touches the disk.

#include <optional>
#include <string>
#include <string_view>

#include "files/mime.hpp"
#include "library/model.hpp"

namespace veltro::library {

// Full Unicode lower-casing, with a shortcut for plain ASCII names.
std::string lower_name(std::string_view text);

// The last component of a "/" separated path ("" for none).
std::string_view file_name_of(std::string_view path);

// The text after the last "." of the file name, lower-cased; none without a
// dot, when the only dot is the first character, and for "..".
std::optional<std::string> lower_extension(std::string_view path);

// True for names the scan, the watcher and root counts skip: hidden and lock
// files, system files, unfinished downloads, Syncthing's working files.
bool is_ignored_name(std::string_view name);

// Exact lookups; a text that was not lower-cased gives other and
// "application/octet-stream". The MIME type is the registered files' own.
LibraryKind kind_from_extension(std::string_view lower_ext);
using veltro::mime_for_extension;

// "krita", "inkscape", "blender" or "kdenlive" by the file name's last dot part.
std::optional<std::string> program_for_file(std::string_view path);

// The metadata of a file without a sidecar; title = the file name's stem.
SidecarMeta default_sidecar_meta(std::string_view rel_path, std::string_view time);

}  // namespace veltro::library
