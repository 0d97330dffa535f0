/*
 * Recognises conflict copies by name alone: the path is split into folder, stem and extension, the
 * marker is cut off the stem, and the rest is joined again. Thus "art/logo.sync-conflict-x.png"
 * leads to "art/logo.png".
 */
#include "library/conflict_copy.hpp"

#include <string>

namespace veltro::library {

std::optional<LibraryConflict> detect_conflict_copy(std::string_view rel_path) {
  const auto slash = rel_path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rel_path.substr(0, slash + 1);
  const std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A leading dot does not start an extension.
  const bool has_ext = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_ext ? name.substr(0, dot) : name;
  const std::string_view ext = has_ext ? name.substr(dot) : std::string_view();

  std::optional<std::string_view> copied;
  // The first marker is taken, so a copy of a copy leads back to the earliest name.
  if (const auto at = stem.find(".sync-conflict-"); at != std::string_view::npos) {
    copied = stem.substr(0, at);
  } else if (const auto at2 = stem.find("_conflict-"); at2 != std::string_view::npos) {
    copied = stem.substr(0, at2);
  } else if (stem.ends_with(')')) {
    // The last " (" is used, so "plan (v2) (conflicted copy).txt" keeps its own brackets and gives
    // "plan (v2).txt".
    if (const auto open = stem.rfind(" ("); open != std::string_view::npos &&
                                             stem.substr(open).find("conflicted copy") != std::string_view::npos) {
      copied = stem.substr(0, open);
    }
  }
  if (!copied) return std::nullopt;
  std::string original(folder);
  original += *copied;
  original += ext;
  return LibraryConflict{std::move(original)};
}

}  // namespace veltro::library
