/*
 * Derives everything from the text of a path or name, without file access. Names are cut at the
 * last slash and last dot and lower-cased, then compared with fixed lists to decide whether a file
 * is skipped, what kind it is and which program opens it. kind_from_extension expects the output
 * of lower_extension, while is_ignored_name and program_for_file lower-case for themselves.
 * default_sidecar_meta builds starting metadata from the same name parts.
 */
#include "library/classify.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "util/text.hpp"
#include "util/unicode.hpp"

namespace veltro::library {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Keys are lower case and without the dot, since the lookup compares them exactly. The size must
// match the list: more entries do not compile, and fewer would leave empty keys that match an
// empty extension.
constexpr std::array<std::pair<std::string_view, LibraryKind>, 50> kKinds = {{
    {"png", LibraryKind::Image},       {"jpg", LibraryKind::Image},       {"jpeg", LibraryKind::Image},
    {"tif", LibraryKind::Image},       {"tiff", LibraryKind::Image},      {"gif", LibraryKind::Image},
    {"bmp", LibraryKind::Image},       {"webp", LibraryKind::Image},      {"avif", LibraryKind::Image},
    {"psd", LibraryKind::Image},       {"kra", LibraryKind::Image},       {"ora", LibraryKind::Image},
    {"xcf", LibraryKind::Image},       {"svg", LibraryKind::Vector},      {"glb", LibraryKind::Model3d},
    {"gltf", LibraryKind::Model3d},    {"obj", LibraryKind::Model3d},     {"fbx", LibraryKind::Model3d},
    {"stl", LibraryKind::Model3d},     {"usd", LibraryKind::Model3d},     {"usdz", LibraryKind::Model3d},
    {"blend", LibraryKind::Model3d},   {"mp4", LibraryKind::Video},       {"mov", LibraryKind::Video},
    {"mkv", LibraryKind::Video},       {"avi", LibraryKind::Video},       {"webm", LibraryKind::Video},
    {"kdenlive", LibraryKind::Video},  {"mp3", LibraryKind::Audio},       {"wav", LibraryKind::Audio},
    {"ogg", LibraryKind::Audio},       {"m4a", LibraryKind::Audio},       {"flac", LibraryKind::Audio},
    {"opus", LibraryKind::Audio},      {"ttf", LibraryKind::Font},        {"otf", LibraryKind::Font},
    {"woff", LibraryKind::Font},       {"woff2", LibraryKind::Font},      {"kpl", LibraryKind::Palette},
    {"gpl", LibraryKind::Palette},     {"aco", LibraryKind::Palette},     {"ase", LibraryKind::Palette},
    {"soc", LibraryKind::Palette},     {"pdf", LibraryKind::Document},    {"txt", LibraryKind::Document},
    {"md", LibraryKind::Document},     {"odt", LibraryKind::Document},    {"docx", LibraryKind::Document},
    {"csv", LibraryKind::Document},    {"json", LibraryKind::Document},  
}};

// The stem of a file name: the text before its last dot, the whole name when
// it has none or its only dot is the first character.
std::string_view stem_of(std::string_view name) {
  // "archive.tar.gz" gives "archive.tar", and ".bashrc" stays whole.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

std::string lower_name(std::string_view text) {
  // ASCII needs no decoding. Other names pass through lossy_utf8 before the Unicode lower-casing,
  // as a file name need not be valid UTF-8.
  if (is_ascii(text)) return ascii_lower(text);
  return unicode_lower(lossy_utf8(text));
}

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> lower_extension(std::string_view path) {
  const auto name = file_name_of(path);
  // ".." needs its own check: its last dot is at index 1, so the test for a leading dot below
  // would miss it and return an empty extension.
  if (name.empty() || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // A name ending in a dot, such as "plan.", yields an empty string here, not none.
  return lower_name(name.substr(dot + 1));
}

bool is_ignored_name(std::string_view name) {
  // Also guards front(), which must not be called on an empty view.
  if (name.empty()) return false;
  if (name.front() == '.' || name.starts_with("~$")) return true;
  // Lower-cased once for the checks below, so "Thumbs.db" and "film.mp4.PART" are caught as well.
  const std::string lower = lower_name(name);
  if (lower == "thumbs.db" || lower == "desktop.ini" || lower == "liesmich.txt") return true;
  if (ends_with(lower, ".tmp") || ends_with(lower, ".part") || ends_with(lower, ".crdownload")) return true;
  // Finds the marker in the middle of a name; names that begin with a dot have already returned
  // above.
  return lower.find(".syncthing.") != std::string::npos;
}

LibraryKind kind_from_extension(std::string_view lower_ext) {
  // A linear search; an extension that is not in the table falls through to Other.
  for (const auto& [ext, kind] : kKinds) {
    if (ext == lower_ext) return kind;
  }
  return LibraryKind::Other;
}

std::optional<std::string> program_for_file(std::string_view path) {
  // Both separators: absolute Windows paths come here too.
  const auto cut = path.find_last_of("/\\");
  const auto name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::string lower = lower_name(name);
  const auto dot = lower.rfind('.');
  // Unlike lower_extension, a leading dot counts and a name without a dot is compared whole, so
  // both ".blend" and "blend" give "blender".
  const std::string_view last = dot == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(dot + 1);
  if (last == "kra") return "krita";
  if (last == "svg") return "inkscape";
  if (last == "blend") return "blender";
  if (last == "kdenlive") return "kdenlive";
  return std::nullopt;
}

SidecarMeta default_sidecar_meta(std::string_view rel_path, std::string_view time) {
  SidecarMeta meta;
  const auto name = file_name_of(rel_path);
  // A path ending in a slash has no file name, so the whole path becomes the title. Both times
  // start out equal.
  meta.title = lossy_utf8(name.empty() ? rel_path : stem_of(name));
  meta.created_at = std::string(time);
  meta.updated_at = std::string(time);
  return meta;
}

}  // namespace veltro::library
