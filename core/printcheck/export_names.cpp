/*
 * Builds export file names within a byte limit and converts between paths and UTF-8 text. Both
 * name builders first form the fixed ending, then shorten the stem to the room that is left, so
 * the ending survives intact. Lengths are counted in bytes, and cuts fall between whole
 * characters.
 */
#include "printcheck/export_names.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "paths/names.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

// Splits at the last dot unless it is the first character.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot is no separator: ".png" is all stem, while "a.b.png" splits into "a.b" and
  // ".png".
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string width_text(double mm) {
  double r = std::round(mm);
  if (r == 0.0) r = 0.0;  // no "-0"
  // Avoids a pointless ".0": 99.96 gives "100", whereas 297.5 keeps its decimal.
  if (std::fabs(mm - r) < 0.05) return fmt::format("{:.0f}", r);
  return fmt::format("{:.1f}", mm);
}

// The stem cut so that stem + suffix fit; the cut stem is tidied the way
// sanitize_file_name tidies, so sanitizing the whole name again keeps it.
std::string fit_stem(std::string_view stem, std::size_t suffix_bytes) {
  // Guards the unsigned subtraction, which would wrap to a huge room for an ending of 120 bytes or
  // more.
  const std::size_t room = suffix_bytes < kMaxExportNameBytes ? kMaxExportNameBytes - suffix_bytes : 0;
  std::string out = cut_utf8(stem, room);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

}  // namespace

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // text[end] is the first byte left out. While it is a continuation byte the cut would split a
  // character, so it moves back: "Für" cut at 2 bytes gives "F", because ü takes two.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string_view placement_file_word(PrintPlacement placement) {
  // Indexed by the enumerator's value, so the order must match PrintPlacement and a new placement
  // needs its word here and in placement_service_word.
  static constexpr std::array<std::string_view, 5> words{"front", "back", "sleeve-left", "sleeve-right",
                                                         "back-inside"};
  return words[static_cast<std::size_t>(placement)];
}

std::string_view placement_service_word(PrintPlacement placement) {
  static constexpr std::array<std::string_view, 5> words{"front", "back", "sleeve_left", "sleeve_right",
                                                         "back_inside"};
  return words[static_cast<std::size_t>(placement)];
}

std::string default_print_file_name(std::string_view stem, PrintProductKind product, PrintPlacement placement,
                                    double planned_width_mm, ExportArea mode) {
  const std::string clean = sanitize_file_name(stem);
  const std::string_view product_word = product == PrintProductKind::Tee ? "tee" : "hoodie";
  const std::string suffix =
      mode == ExportArea::FullArea
          ? fmt::format("_{}-{}_flaeche_{}dpi.png", product_word, placement_file_word(placement), 300)
          : fmt::format("_{}-{}_{}mm_{}dpi.png", product_word, placement_file_word(placement),
                        width_text(planned_width_mm), 300);
  // An ending such as "_tee-front_280mm_300dpi.png" takes 27 bytes and leaves 93 for the stem.
  std::string fitted = fit_stem(clean, suffix.size());
  // Sanitizing and trimming may leave nothing, and the name would then begin with the underscore.
  if (fitted.empty()) fitted = "motiv";
  return fitted + suffix;
}

std::string numbered_file_name(std::string_view name, std::uint64_t counter) {
  const auto [stem, extension] = split_extension(name);
  // The extension belongs to the tail, so the counter lands before it and shortening spares both:
  // "shirt.png" with 2 becomes "shirt (2).png".
  const std::string tail = fmt::format(" ({}){}", counter, extension);
  return fit_stem(stem, tail.size()) + tail;
}

std::string file_stem_text(const std::filesystem::path& path, std::string_view fallback) {
  // An empty fallback marks a path without a file name, so the caller's fallback is returned whole
  // and never split at a dot.
  const std::string name = file_name_text(path, {});
  if (name.empty()) return std::string(fallback);
  return std::string(split_extension(name).first);
}

std::string file_name_text(const std::filesystem::path& path, std::string_view fallback) {
  const std::filesystem::path name = path.filename();
  // "." and ".." name directories, so they count as having no file name.
  if (name.empty() || name == "." || name == "..") return std::string(fallback);
  const std::u8string text = name.u8string();
  return lossy_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace veltro
