/*
 * Builds the errors that pack loading returns and checks two kinds of field text, version ranges
 * and placeholders. The functions keep no state, and each error goes through pack_error, which
 * puts the pack id in front. The loader passes in paths and ids as the pack wrote them, so the
 * messages quote text that can be searched for in pack.json.
 */
#include "setup/pack_rules.hpp"

namespace veltro {

namespace {

std::string ticked(std::string_view text) { return "`" + std::string(text) + "`"; }

}  // namespace

// With the id `demo` and the message "keine Bausteine" the stored text is "demo: keine Bausteine".
SetupError pack_error(std::string_view pack_id, std::string_view message) {
  return SetupError{SetupError::InvalidPack{std::string(pack_id) + ": " + std::string(message)}};
}

tl::expected<VersionRange, SetupError> parse_pack_version_range(std::string_view pack_id, std::string_view label,
                                                                std::string_view text) {
  auto range = parse_version_range(text);
  if (range) return std::move(*range);
  // `label` tells which range failed: the loader passes "programVersions" for the pack's own range
  // and the quoted file id for that of a file.
  return tl::unexpected(pack_error(pack_id, std::string(label) + ": Versionsbereich " + ticked(text) +
                                                " ungültig (" + program_version_error_text(range.error()) + ")"));
}

// In `{libraryRoot}/{user}` the first pair spans 0 to 12 and is known, so the search resumes at
// 13, finds the pair from 14 to 19 and returns `{user}`. The name must match exactly, and `{}` is
// returned as unknown. A name runs to the next closing brace, so an inner opening brace becomes
// part of it.
std::optional<std::string> find_unknown_placeholder(std::string_view text) {
  std::size_t from = 0;
  while (true) {
    const auto open = text.find('{', from);
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = text.find('}', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto name = text.substr(open + 1, close - open - 1);
    if (name != "libraryRoot") return "{" + std::string(name) + "}";
    from = close + 1;
  }
}

SetupError bad_target_error(std::string_view pack_id, std::string_view file_id, std::string_view rel,
                            RelPathError error) {
  return pack_error(pack_id, "Datei " + ticked(file_id) + ": Zielpfad " + ticked(rel) + " ist " +
                                 std::string(rel_path_error_text(error)));
}

SetupError source_outside_error(std::string_view pack_id, std::string_view file_id, std::string_view src) {
  return pack_error(pack_id, "Datei " + ticked(file_id) + ": Quelle " + ticked(src) + " liegt außerhalb der Pakete");
}

SetupError unknown_font_file_error(std::string_view pack_id, std::string_view file) {
  return pack_error(pack_id, "installFont: unbekannte Datei " + ticked(file));
}

// A writeConfig action has no id, so its target path identifies it in the message.
SetupError bad_config_target_error(std::string_view pack_id, std::string_view rel, RelPathError error) {
  return pack_error(pack_id, "writeConfig " + ticked(rel) + ": " + std::string(rel_path_error_text(error)));
}

SetupError extension_outside_error(std::string_view pack_id, std::string_view zip) {
  return pack_error(pack_id, "blenderExtensionInstall: " + ticked(zip) + " liegt außerhalb der Pakete");
}

SetupError requires_itself_error(std::string_view pack_id) {
  return pack_error(pack_id, "requiresPacks verweist auf das Paket selbst");
}

}  // namespace veltro
