#pragma once

// The wording of every pack validation failure, and the small field rules the
// loader applies: version ranges, placeholders in configuration values.
// Every failure is SetupError::InvalidPack carrying "{pack id}: {message}",
// shown as "Paket ungültig: {}".

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "setup/version_range.hpp"

namespace veltro {

SetupError pack_error(std::string_view pack_id, std::string_view message);

// "{label}: Versionsbereich `{text}` ungültig (ungültige Programmversion `{}`)".
tl::expected<VersionRange, SetupError> parse_pack_version_range(std::string_view pack_id, std::string_view label,
                                                                std::string_view text);

// The first placeholder other than {libraryRoot}, braces included; an opening
// brace without a later closing one is plain text.
std::optional<std::string> find_unknown_placeholder(std::string_view text);

SetupError bad_target_error(std::string_view pack_id, std::string_view file_id, std::string_view rel,
                            RelPathError error);
SetupError source_outside_error(std::string_view pack_id, std::string_view file_id, std::string_view src);
SetupError unknown_font_file_error(std::string_view pack_id, std::string_view file);
SetupError bad_config_target_error(std::string_view pack_id, std::string_view rel, RelPathError error);
SetupError extension_outside_error(std::string_view pack_id, std::string_view zip);
SetupError requires_itself_error(std::string_view pack_id);

}  // namespace veltro
