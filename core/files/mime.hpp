#pragma once

// MIME types of registered files: the content decides first (our own
// magic-number table), the file extension second.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veltro {

// Bytes of a file that detect_mime looks at: one read of at most this many.
inline constexpr std::size_t kMimeSampleSize = 8192;

// The type for an extension without its dot, already lower-cased. Exact,
// case-sensitive; unknown or empty gives "application/octet-stream".
std::string_view mime_for_extension(std::string_view ext);

// The type named by the first content signature that holds for `sample`, or
// none. Zip containers give "application/zip", except where the container
// names its own type in a leading stored "mimetype" member (OpenRaster,
// Krita, OpenDocument) or holds Office Open XML parts. XML and HTML are not
// sniffed: SVG, glTF and project files are text and are left to their
// extension.
std::optional<std::string_view> sniff_mime(std::span<const unsigned char> sample);

// The final component of `path` as lossy UTF-8, the way a file name is shown:
// "." and trailing separators are skipped; none for a root, "." or "..".
std::optional<std::string> file_name_text(const std::filesystem::path& path);

// The text after the last "." of a file name; empty when there is no "." or
// the only leading one.
std::string_view file_name_extension(std::string_view name);

// One read of at most kMimeSampleSize bytes (a file that cannot be read gives
// an empty sample), then sniff_mime, then the lower-cased extension.
std::string detect_mime(const std::filesystem::path& path);

// The types the web view can show from a vxfile URL.
bool is_previewable_mime(std::string_view mime);

}  // namespace veltro
