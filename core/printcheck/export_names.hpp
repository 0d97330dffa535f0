#pragma once

// The names of exported print files: the default name that carries stem,
// product, placement and width, the numbered name of a taken one, and the
// stem of a path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/catalog.hpp"
#include "printcheck/export_request.hpp"

namespace veltro {

// The longest file name we hand out, as sanitize_file_name cuts them.
inline constexpr std::size_t kMaxExportNameBytes = 120;

// "front", "back", "sleeve-left", ... as file names spell the placement.
std::string_view placement_file_word(PrintPlacement placement);
// "front", "back", "sleeve_left", ... as the print service spells it.
std::string_view placement_service_word(PrintPlacement placement);

// "{stem}_{product}-{placement}_{width}mm_300dpi.png" (trimmed) or
// "{stem}_{product}-{placement}_flaeche_300dpi.png" (fullArea). The stem is
// sanitized and shortened so that the whole name stays within 120 bytes and
// keeps its ending.
std::string default_print_file_name(std::string_view stem, PrintProductKind product, PrintPlacement placement,
                                    double planned_width_mm, ExportArea mode);

// "{stem} ({counter}){extension}", the stem shortened to keep the 120 bytes.
std::string numbered_file_name(std::string_view name, std::uint64_t counter);

// The file name without its last extension; a name without a dot, or whose
// only dot is the first character, stays whole. Lossy UTF-8. `fallback` when
// the path has no file name.
std::string file_stem_text(const std::filesystem::path& path, std::string_view fallback);
// The last component as lossy UTF-8; `fallback` when there is none.
std::string file_name_text(const std::filesystem::path& path, std::string_view fallback);

// A path component from UTF-8 text (also on Windows, where narrow strings
// would be read in the ANSI code page).
std::filesystem::path utf8_path(std::string_view text);

// At most `max_bytes` of UTF-8 text, cut before a whole character.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

}  // namespace veltro
